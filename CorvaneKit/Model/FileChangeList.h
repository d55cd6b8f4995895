#pragma once
// A list of changed files with value semantics whose copies share one buffer until one of them
// is changed, so a record and every snapshot built from it hold each path once.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "CorvaneKit/Model/RecordParts.h"
#include "CorvaneKit/Support/PropertyValue.h"

namespace corvane {

class FileChangeList {
public:
    using value_type = FileChange;
    using Files = std::vector<FileChange>;
    using iterator = Files::iterator;
    using const_iterator = Files::const_iterator;
    using size_type = Files::size_type;

    FileChangeList() = default;
    FileChangeList(Files files)
        : files_(files.empty() ? nullptr : std::make_shared<Files>(std::move(files))) {}
    FileChangeList(std::initializer_list<FileChange> files) : FileChangeList(Files(files)) {}

    const_iterator begin() const { return files().begin(); }
    const_iterator end() const { return files().end(); }
    size_type size() const { return files().size(); }
    bool empty() const { return files().empty(); }
    const FileChange& operator[](size_type i) const { return files()[i]; }
    const FileChange& at(size_type i) const { return files().at(i); }
    const FileChange& front() const { return files().front(); }
    const FileChange& back() const { return files().back(); }

    // Each mutable access first gives this list a buffer of its own.
    iterator begin() { return own().begin(); }
    iterator end() { return own().end(); }
    FileChange& operator[](size_type i) { return own()[i]; }
    void reserve(size_type n) {
        if (n > size()) own().reserve(n);
    }
    void push_back(FileChange file) { own().push_back(std::move(file)); }
    template <class... Args>
    FileChange& emplace_back(Args&&... args) {
        return own().emplace_back(std::forward<Args>(args)...);
    }
    void clear() { files_.reset(); }

    // Whether both share one buffer; equal lists need not.
    bool sharesBufferWith(const FileChangeList& other) const { return files_ == other.files_; }

    bool operator==(const FileChangeList& other) const {
        return sharesBufferWith(other) || files() == other.files();
    }
    bool operator==(const Files& other) const { return files() == other; }

private:
    const Files& files() const {
        static const Files none;
        return files_ ? *files_ : none;
    }

    Files& own() {
        if (!files_) {
            files_ = std::make_shared<Files>();
        } else if (files_.use_count() != 1) {
            files_ = std::make_shared<Files>(*files_);
        } else {
            // Pairs with the release of the last other owner, so its reads are done.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *files_;
    }

    std::shared_ptr<Files> files_;
};

namespace detail {
template <>
struct IsPropertyList<FileChangeList> : std::true_type {};
}  // namespace detail

}  // namespace corvane
