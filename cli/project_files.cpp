/*
 * Runs the commands that look into the project folder. Most open the project, ask the workspace
 * library for data and stop at the first error, before anything is printed. Reading, outline and
 * search then print JSON or plain lines, while the two listings are always JSON. Plain output is
 * collected in one string and written with a single call.
 */
#include "cli/output.hpp"
#include "cli/printers.hpp"
#include "cli/subcommands.hpp"
#include "guard/terminal_text.hpp"
#include "workspace/listing.hpp"
#include "workspace/outline/outline.hpp"
#include "workspace/project.hpp"
#include "workspace/worktree.hpp"

namespace orvane::cli {
namespace {

// The limit that run_files passes to the listing.
constexpr std::size_t kMaxListedFiles = 1000;

// "   7" and the like: the number right-aligned in four columns, wider when it needs to be.
std::string line_number(std::uint64_t number) {
    std::string text = std::to_string(number);
    // The guard also keeps the unsigned subtraction from wrapping: 12345 has five digits and is
    // returned as it is.
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), ' ');
    return text;
}

}  // namespace

Result<void> run_worktrees(const Args& args) {
    auto trees = workspace::list_worktrees(args.workspace);
    if (!trees)
        return std::unexpected(trees.error());
    auto document = worktree_list_json(*trees);
    if (!document)
        return std::unexpected(document.error());
    return print_json(*document);
}

Result<void> run_read(const Args& args, const command::Read& read) {
    auto project = workspace::open_project(args.workspace);
    if (!project)
        return std::unexpected(project.error());
    auto file = workspace::read_project_file(*project, read.path);
    if (!file)
        return std::unexpected(file.error());
    // JSON gets the text as read, together with its hash; control characters are removed only for
    // the plain form.
    if (args.output_format == OutputFormat::json)
        return print_json(file_text_json(*file));
    const std::string text = guard::strip_control_chars(file->text);
    std::string out;
    std::uint64_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a line feed; it ends at the end of the text and is printed with
        // one.
        if (end == std::string::npos)
            end = text.size();
        out += line_number(++number) + "  ";
        out.append(text, start, end - start);
        out += '\n';
        start = end + 1;
    }
    return write_out(out);
}

Result<void> run_outline(const Args& args, const command::Outline& outline) {
    auto project = workspace::open_project(args.workspace);
    if (!project)
        return std::unexpected(project.error());
    auto items = workspace::outline_file(*project, outline.path);
    if (!items)
        return std::unexpected(items.error());
    if (args.output_format == OutputFormat::json)
        return print_json(outline_json(*items));
    std::string out;
    // The number is the item's line in the file, not its position in the outline.
    for (const auto& item : *items)
        out += line_number(item.line) + "  " + item.kind + " " + guard::strip_control_chars(item.name) + "\n";
    return write_out(out);
}

Result<void> run_search(const Args& args, const command::Search& search) {
    auto project = workspace::open_project(args.workspace);
    if (!project)
        return std::unexpected(project.error());
    auto hits = workspace::search_project(*project, search.text);
    if (!hits)
        return std::unexpected(hits.error());
    // Only this form can refuse a hit, when its path is not UTF-8.
    if (args.output_format == OutputFormat::json) {
        auto document = search_json(*hits);
        if (!document)
            return std::unexpected(document.error());
        return print_json(*document);
    }
    std::string out;
    // Path and text are stripped one by one, so the separators and the line feed added here are
    // untouched.
    for (const auto& hit : *hits)
        out += guard::strip_control_chars(hit.path) + ":" + std::to_string(hit.line) + ": " +
               guard::strip_control_chars(hit.text) + "\n";
    return write_out(out);
}

Result<void> run_files(const Args& args) {
    auto project = workspace::open_project(args.workspace);
    if (!project)
        return std::unexpected(project.error());
    auto paths = workspace::list_project_files(*project, kMaxListedFiles);
    if (!paths)
        return std::unexpected(paths.error());
    // One path that is not UTF-8 fails the whole listing, so no shortened list is printed.
    auto document = path_list_json(*paths);
    if (!document)
        return std::unexpected(document.error());
    return print_json(*document);
}

}  // namespace orvane::cli
