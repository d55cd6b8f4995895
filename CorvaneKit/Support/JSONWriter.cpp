#include "CorvaneKit/Support/JSONWriter.h"

#include <charconv>
#include <cmath>

#include <utf8proc.h>

namespace corvane {
namespace {

void writeString(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t i = 0; i < size;) {
        utf8proc_int32_t codepoint = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + i, size - i, &codepoint);
        if (length <= 0) throw JSONWriteError("Invalid UTF-8 in a JSON text");
        i += length;
    }

    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[static_cast<unsigned char>(c) >> 4];
                    out += hex[static_cast<unsigned char>(c) & 0x0F];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

template <class Number>
void writeInteger(std::string& out, Number number) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void writeDouble(std::string& out, double number) {
    if (!std::isfinite(number)) throw JSONWriteError("Invalid number in JSON");
    const double magnitude = std::fabs(number);
    const bool exponential = magnitude != 0 && (magnitude < 1e-4 || magnitude > 0x1p53);
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, number,
                      exponential ? std::chars_format::scientific : std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

class Writer {
public:
    explicit Writer(bool pretty) : pretty_(pretty) {}

    void value(const nlohmann::json& value) {
        using Type = nlohmann::json::value_t;
        switch (value.type()) {
            case Type::null:
                out_ += "null";
                return;
            case Type::boolean:
                out_ += value.get<bool>() ? "true" : "false";
                return;
            case Type::number_integer:
                writeInteger(out_, value.get<std::int64_t>());
                return;
            case Type::number_unsigned:
                writeInteger(out_, value.get<std::uint64_t>());
                return;
            case Type::number_float:
                writeDouble(out_, value.get<double>());
                return;
            case Type::string:
                writeString(out_, value.get_ref<const std::string&>());
                return;
            case Type::array:
                container('[', ']', value.get_ref<const nlohmann::json::array_t&>(),
                          [this](const nlohmann::json& element) { this->value(element); });
                return;
            case Type::object:
                // nlohmann's default object is a std::map, so members come in sorted key order.
                container('{', '}', value.get_ref<const nlohmann::json::object_t&>(),
                          [this](const auto& member) {
                              writeString(out_, member.first);
                              out_ += pretty_ ? " : " : ":";
                              this->value(member.second);
                          });
                return;
            case Type::binary:
            case Type::discarded:
                break;
        }
        throw JSONWriteError("Value not representable in JSON");
    }

    std::string take() { return std::move(out_); }

private:
    template <class Elements, class WriteElement>
    void container(char open, char close, const Elements& elements, WriteElement write) {
        out_ += open;
        ++depth_;
        bool first = true;
        for (const auto& element : elements) {
            if (!first) out_ += ',';
            first = false;
            newLine();
            write(element);
        }
        // An empty container still gets its line, as the platform writer does.
        if (first && pretty_) out_ += '\n';
        --depth_;
        newLine();
        out_ += close;
    }

    void newLine() {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }

    bool pretty_;
    std::size_t depth_ = 0;
    std::string out_;
};

std::string write(const nlohmann::json& value, bool pretty) {
    Writer writer(pretty);
    writer.value(value);
    return writer.take();
}

}  // namespace

std::string JSONWriter::compact(const nlohmann::json& value) { return write(value, false); }

std::string JSONWriter::pretty(const nlohmann::json& value) { return write(value, true); }

}  // namespace corvane
