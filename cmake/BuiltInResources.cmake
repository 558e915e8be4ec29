# marvolt_builtin_resources(<target> NAMES <name>... FILES <file>...)
# Makes the object library <target> that defines marvolt::resources::builtIn() with the files
# carried inside the program, each under its name. The assembler's .incbin puts each file's
# bytes into the read-only data as they are: no conversion, and the build reads them only once.
# FILES are full paths; a file that another target makes needs add_dependencies on <target>.
function(marvolt_builtin_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "NAMES;FILES")
  set(data "")
  set(declarations "")
  set(entries "")
  set(index 0)
  foreach(name file IN ZIP_LISTS arg_NAMES arg_FILES)
    set(symbol "marvolt_resource_${index}")
    string(APPEND data
      "    \".balign 16\\n\"\n"
      "    GLOBAL(${symbol}) GLOBAL(${symbol}_end)\n"
      "    SYMBOL(${symbol}) \":\\n\"\n"
      "    \".incbin \\\"${file}\\\"\\n\"\n"
      "    SYMBOL(${symbol}_end) \":\\n\"\n")
    string(APPEND declarations
      "extern \"C\" HIDDEN const char ${symbol}[];\nextern \"C\" HIDDEN const char ${symbol}_end[];\n")
    string(APPEND entries "        {\"${name}\", bytes(${symbol}, ${symbol}_end)},\n")
    math(EXPR index "${index} + 1")
  endforeach()

  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "\
// Made by the build (cmake/BuiltInResources.cmake): the files carried inside the program.
#include \"marvolt/resources/Resources.hpp\"

#define TEXT(x) #x
#define LABEL_PREFIX(x) TEXT(x)
#define SYMBOL(name) LABEL_PREFIX(__USER_LABEL_PREFIX__) #name
// Each label is a global symbol of this program only (hidden on ELF): some targets (arm64)
// reach a symbol the compiler does not see defined through the global offset table, which
// cannot point into a section for a local one.
// On ELF, a section of their own, starting and ending on a 64 KiB boundary: the pages the
// kernel maps around a touched address (fault-around) then never bring in resources that were
// not read. COFF has no section stack and aligns sections to 8 KiB at most: the read-only data,
// then back to the code section, where the compiler's output starts.
#if defined(_WIN32)
#define BEGIN_SECTION \".section .rdata,\\\"dr\\\"\\n.balign 16\\n\"
#define END_SECTION \".text\\n\"
#define GLOBAL(name) \".globl \" SYMBOL(name) \"\\n\"
#define HIDDEN
#else
#define BEGIN_SECTION \".pushsection .marvolt_resources,\\\"a\\\"\\n.balign 65536\\n\"
#define END_SECTION \".balign 65536\\n.popsection\\n\"
#define GLOBAL(name) \".globl \" SYMBOL(name) \"\\n.hidden \" SYMBOL(name) \"\\n\"
#define HIDDEN __attribute__((visibility(\"hidden\")))
#endif

asm(BEGIN_SECTION
${data}    END_SECTION);

${declarations}
namespace marvolt::resources {

namespace {

std::string_view bytes(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::span<const Resource> builtIn() {
    static const Resource files[] = {
${entries}    };
    return files;
}

}  // namespace marvolt::resources
")
  add_library(${target} OBJECT ${source})
  # The compiler does not see the files that the assembler reads; a unity build's combined
  # source would not carry that dependency, so this one is compiled alone.
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${arg_FILES}" SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
