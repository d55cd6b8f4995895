# Writes OUTPUT: a C++ file defining corvane::embeddedResource(name) over the files in INPUTS.
set(body "")
set(table "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND body "const unsigned char resource${index}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(resource${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from CorvaneKit/Resources; do not edit.
#include \"CorvaneKit/Support/EmbeddedResources.h\"

#include <utility>

namespace corvane {
namespace {
${body}
const std::pair<std::string_view, std::string_view> resources[] = {
${table}    {\"\", \"\"},
};
}  // namespace

std::optional<std::string_view> embeddedResource(std::string_view name) {
    for (const auto& [resourceName, content] : resources) {
        if (!resourceName.empty() && resourceName == name) return content;
    }
    return std::nullopt;
}
}  // namespace corvane
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
