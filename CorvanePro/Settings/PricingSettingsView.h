#pragma once
// The Pricing tab: the editor of the pricing table over a PricingDraft. Rows are widgets of
// their own, kept while the filter changes (hidden, not rebuilt), so a field keeps its focus
// while the user types; nothing reaches the model before Save Changes, apart from Reload File.

#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>

#include "CorvaneKit/Pricing/PricingDraft.h"
#include "CorvanePro/Model/AppModel.h"
#include "CorvanePro/Settings/FormWidgets.h"
#include "CorvanePro/Settings/SettingsEnvironment.h"

class QPushButton;
class QVBoxLayout;

namespace corvane {

// A price in US dollars: "." and up to four fraction digits. A text that is no finite number
// is not taken; leaving the field shows the last price taken again.
class PriceField : public QLineEdit {
public:
    PriceField(double price, int width, std::function<void(double)> changed,
               QWidget* parent = nullptr);
    double price() const { return price_; }
    // Shows a price taken elsewhere.
    void setPrice(double price);

private:
    double price_;
};

// One model's row: name, id, the long-context line, five prices, the estimate switch and delete.
class PricingRow : public QWidget {
public:
    static constexpr int modelWidth = 190;
    static constexpr int priceWidth = 64;

    PricingRow(PricingDraft& draft, std::uint64_t rowId, std::function<void()> changed,
               std::function<void()> onDelete, QWidget* parent = nullptr);

    std::uint64_t rowId() const { return rowId_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* idField() const { return id_; }
    // The five price fields, in column order.
    const std::vector<PriceField*>& priceFields() const { return prices_; }
    ToggleSwitch* estimate() const { return estimate_; }
    QAbstractButton* deleteButton() const { return delete_; }
    // Empty without long-context prices.
    QString longContextText() const;

private:
    PricingDraft& draft_;
    std::uint64_t rowId_;
    QLineEdit* name_;
    QLineEdit* id_;
    QLabel* longContext_;
    std::vector<PriceField*> prices_;
    ToggleSwitch* estimate_;
    QAbstractButton* delete_;
};

class PricingSettingsView : public QWidget {
public:
    PricingSettingsView(AppModel& model, SettingsEnvironment environment,
                        QWidget* parent = nullptr);

    const PricingDraft& draft() const { return draft_; }
    // The row widgets, in row order, shown or hidden by the filter.
    std::vector<PricingRow*> rows() const;

    void setSearch(const QString& search);
    void addModel();
    void resetToDefaults();
    void openPricingFile();
    void reloadFile();
    void revert();
    void save();

    QLineEdit* filterField() const { return filter_; }
    PriceField* webSearchField() const { return webSearch_; }
    QPushButton* revertButton() const { return revert_; }
    QPushButton* saveButton() const { return save_; }
    // Shown only while there are duplicate ids.
    SymbolLabel* duplicatesLine() const { return duplicates_; }
    SymbolLabel* problemLine() const { return problem_; }
    QLabel* messageLabel() const { return message_; }

private:
    void rebuildRows();
    void applyFilter();
    void refreshState();
    void pricingChanged();
    PricingRow* makeRow(std::uint64_t rowId);

    AppModel& model_;
    SettingsEnvironment environment_;
    PricingDraft draft_;
    // pricingChanged carries no old value: the table seen last stands in for it.
    PricingTable lastSeen_;
    QLineEdit* filter_;
    PriceField* webSearch_;
    SymbolLabel* problem_;
    QVBoxLayout* rowsLayout_;
    std::map<std::uint64_t, PricingRow*> rowWidgets_;
    SymbolLabel* duplicates_;
    QLabel* message_;
    QPushButton* revert_;
    QPushButton* save_;
};

}  // namespace corvane
