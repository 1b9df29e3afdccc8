/*
 * Turns source text into spans in two steps: grammar_for_path picks a grammar from the file name,
 * then parse_outline_spans parses the text with tree-sitter and walks the tree with one cursor. A
 * node gives a span when its symbol maps to an entry of kDeclarations and it has a child in the
 * field `name`. The symbol tables are the only shared state, built together on the first parse and
 * read-only afterwards; parser, tree and cursor belong to one call.
 */
#include "workspace/outline/outline_parse.hpp"

#include "workspace/project_path.hpp"

#include <tree_sitter/api.h>

#include <array>
#include <limits>
#include <memory>

extern "C" {
const TSLanguage* tree_sitter_go();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_rust();
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
}

namespace orvane::workspace {
namespace {

struct Extension {
    std::string_view ext;
    Grammar grammar;
};

constexpr std::array kExtensions{
    Extension{"go", Grammar::go},          Extension{"js", Grammar::javascript},  Extension{"jsx", Grammar::javascript},
    Extension{"mjs", Grammar::javascript}, Extension{"cjs", Grammar::javascript}, Extension{"py", Grammar::python},
    Extension{"rs", Grammar::rust},        Extension{"ts", Grammar::typescript},  Extension{"mts", Grammar::typescript},
    Extension{"cts", Grammar::typescript}, Extension{"tsx", Grammar::tsx},
};

// Declaration node kinds of all six grammars and the kind word each one yields. A grammar
// simply never produces the kinds of the others.
struct Declaration {
    std::string_view node_kind;
    std::string_view kind;
};

// The kind depends on the node kind alone, not on where the node stands: a Python method is a
// function_definition and so yields "function", as does a Rust function_item inside an impl block.
constexpr std::array kDeclarations{
    Declaration{"function_declaration", "function"},
    Declaration{"function_definition", "function"},
    Declaration{"function_item", "function"},
    Declaration{"method_declaration", "method"},
    Declaration{"method_definition", "method"},
    Declaration{"method_signature", "method"},
    Declaration{"class_declaration", "class"},
    Declaration{"class_definition", "class"},
    Declaration{"abstract_class_declaration", "class"},
    Declaration{"interface_declaration", "interface"},
    Declaration{"trait_item", "interface"},
    Declaration{"enum_declaration", "enum"},
    Declaration{"enum_item", "enum"},
    Declaration{"type_spec", "type"},
    Declaration{"type_item", "type"},
    Declaration{"struct_item", "type"},
    Declaration{"type_alias_declaration", "type"},
};

const TSLanguage* language_of(Grammar grammar) {
    switch (grammar) {
    case Grammar::go: return tree_sitter_go();
    case Grammar::javascript: return tree_sitter_javascript();
    case Grammar::python: return tree_sitter_python();
    case Grammar::rust: return tree_sitter_rust();
    case Grammar::typescript: return tree_sitter_typescript();
    case Grammar::tsx: return tree_sitter_tsx();
    }
    return nullptr;
}

// Per grammar, the declaration kind of every symbol (by the symbol's name, so aliased and
// duplicate symbols resolve exactly as comparing node kind names would), and the id of the
// field `name`. Built once; symbol lookups in the walk are then an array index.
struct SymbolTable {
    // Indexed by symbol id; null marks a symbol that declares nothing. The pointers lead into
    // kDeclarations, which has static storage, so they stay valid.
    std::vector<const Declaration*> by_symbol;
    TSFieldId name_field = 0;
};

SymbolTable build_table(const TSLanguage* language) {
    SymbolTable table;
    const std::uint32_t count = ts_language_symbol_count(language);
    table.by_symbol.assign(count, nullptr);
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
        const char* name = ts_language_symbol_name(language, static_cast<TSSymbol>(symbol));
        if (name == nullptr)
            continue;
        for (const Declaration& declaration : kDeclarations)
            if (declaration.node_kind == name)
                table.by_symbol[symbol] = &declaration;
    }
    constexpr std::string_view kNameField = "name";
    // tree-sitter returns 0 for a field the grammar lacks; the walk tests for it before using a
    // name.
    table.name_field = ts_language_field_id_for_name(language, kNameField.data(), kNameField.size());
    return table;
}

const SymbolTable& table_of(Grammar grammar) {
    static const std::array<SymbolTable, 6> tables{
        build_table(language_of(Grammar::go)),         build_table(language_of(Grammar::javascript)),
        build_table(language_of(Grammar::python)),     build_table(language_of(Grammar::rust)),
        build_table(language_of(Grammar::typescript)), build_table(language_of(Grammar::tsx)),
    };
    // The enumerator's value is the index, so the array above must keep the order of Grammar: rust
    // is 3 and finds the fourth table. A new grammar needs its entry at the matching place.
    return tables[static_cast<std::size_t>(grammar)];
}

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
// A cursor is a plain value that owns heap memory, released through its address, hence a guard
// rather than a unique_ptr.
struct CursorGuard {
    TSTreeCursor cursor;
    ~CursorGuard() { ts_tree_cursor_delete(&cursor); }
};

}  // namespace

std::optional<Grammar> grammar_for_path(std::string_view path) {
    const auto names = split_project_path(path);
    const std::string_view name = names.empty() ? std::string_view() : names.back();
    const std::size_t dot = name.rfind('.');
    // ".rs" has its last dot at 0, but ".." has it at 1 and needs its own test. "a.test.ts" gives
    // "ts"; "a." gives an empty extension, which matches no entry.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return std::nullopt;
    const std::string_view ext = name.substr(dot + 1);
    for (const Extension& entry : kExtensions)
        if (entry.ext == ext)
            return entry.grammar;
    return std::nullopt;
}

Result<std::vector<Span>> parse_outline_spans(Grammar grammar, std::string_view text) {
    // tree-sitter counts bytes in 32 bits; without this check the cast below would cut a longer
    // size short.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        return fail("Файл не разобран");
    const SymbolTable& table = table_of(grammar);

    std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
    if (!parser)
        return fail("Файл не разобран");
    const TSLanguage* language = language_of(grammar);
    if (!ts_parser_set_language(parser.get(), language))
        return fail("Грамматика несовместима с библиотекой разбора (версия " +
                    std::to_string(ts_language_abi_version(language)) + ")");

    // The null argument means there is no earlier tree to reuse, so the whole text is parsed.
    std::unique_ptr<TSTree, TreeDeleter> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
    if (!tree)
        return fail("Файл не разобран");

    // Depth first, a node before its children; declarations inside declarations count too.
    std::vector<Span> spans;
    // Declared after the tree, so the cursor is released before the tree it points into.
    CursorGuard walk{ts_tree_cursor_new(ts_tree_root_node(tree.get()))};
    for (;;) {
        const TSNode node = ts_tree_cursor_current_node(&walk.cursor);
        const TSSymbol symbol = ts_node_symbol(node);
        // The bounds test matters: error nodes carry symbol 65535, far past the table.
        const Declaration* declaration = symbol < table.by_symbol.size() ? table.by_symbol[symbol] : nullptr;
        if (declaration != nullptr) {
            const TSNode name = ts_node_child_by_field_id(node, table.name_field);
            if (table.name_field != 0 && !ts_node_is_null(name)) {
                spans.push_back(Span{ts_node_start_byte(name), ts_node_end_byte(name),
                                     std::uint64_t{ts_node_start_point(name).row} + 1, std::string(declaration->kind)});
                // Tested after the push, so the last permitted span is kept; the rest of the tree
                // is then skipped without an error.
                if (spans.size() == kMaxOutlineSpans)
                    break;
            }
        }
        if (ts_tree_cursor_goto_first_child(&walk.cursor))
            continue;
        bool more = false;
        // With no children left, climbs until some ancestor has a next sibling. Failing to climb
        // means the cursor is back at the root, so `more` stays false and the walk ends.
        while (!(more = ts_tree_cursor_goto_next_sibling(&walk.cursor)))
            if (!ts_tree_cursor_goto_parent(&walk.cursor))
                break;
        if (!more)
            break;
    }
    return spans;
}

}  // namespace orvane::workspace
