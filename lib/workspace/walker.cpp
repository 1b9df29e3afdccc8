#include "workspace/walker.hpp"

#include "core/ascii.hpp"
#include "platform/xdg_dirs.hpp"
#include "workspace/gitignore.hpp"
#include "workspace/project_path.hpp"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::workspace {
namespace {

using platform::EntryKind;
using platform::Folder;
using platform::OpenFile;

// Ignore and Git files are read up to this size; a longer one counts with its whole lines
// within it.
constexpr std::size_t kIgnoreFileCap = 1 << 20;
// Folders held open at once on the way down; deeper ones are reopened by name when needed.
constexpr std::size_t kMaxOpenFolders = 128;

std::unexpected<Error> walk_error(std::string_view where, const Error& cause) {
    std::string text(where.empty() ? std::string_view(".") : where);
    text += ": ";
    text += cause.text;
    return std::unexpected(Error{std::move(text), cause.os_code});
}

// The text of a regular file, at most kIgnoreFileCap bytes; none when it is missing or is
// not a regular file.
Result<std::optional<std::string>> read_small(Result<OpenFile> opened) {
    if (!opened) {
        const int code = opened.error().os_code;
        if (code == ENOENT || code == ENOTDIR || code == ELOOP)
            return std::nullopt;
        return std::unexpected(opened.error());
    }
    auto info = opened->info();
    if (!info)
        return std::unexpected(info.error());
    if (info->kind != EntryKind::file)
        return std::nullopt;
    std::string text(std::min<std::uint64_t>(info->size, kIgnoreFileCap), '\0');
    auto n = opened->read(text);
    if (!n)
        return std::unexpected(n.error());
    text.resize(*n);
    if (info->size > kIgnoreFileCap)
        text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return text;
}

Result<IgnoreList> read_ignore(Result<OpenFile> opened) {
    auto text = read_small(std::move(opened));
    if (!text)
        return std::unexpected(text.error());
    return *text ? IgnoreList::parse(**text) : IgnoreList();
}

std::string parent_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash));
}

std::string join(std::string_view dir, std::string_view rel) {
    if (rel.starts_with('/'))
        return std::string(rel);
    std::string out(dir);
    if (!out.ends_with('/'))
        out.push_back('/');
    out.append(rel);
    return out;
}

// core.excludesFile of one Git configuration file: the last one set in a [core] section.
// Includes and conditional sections are not followed.
std::optional<std::string> excludes_file_setting(std::string_view config) {
    std::optional<std::string> found;
    bool in_core = false;
    while (!config.empty()) {
        const auto eol = config.find('\n');
        auto line = core::trim_ascii_blanks(config.substr(0, eol));
        config.remove_prefix(eol == std::string_view::npos ? config.size() : eol + 1);
        if (line.starts_with('[')) {
            const auto close = line.find(']');
            in_core = close != std::string_view::npos &&
                      core::equals_ascii_nocase(core::trim_ascii_blanks(line.substr(1, close - 1)), "core");
            continue;
        }
        const auto eq = line.find('=');
        if (!in_core || eq == std::string_view::npos ||
            !core::equals_ascii_nocase(core::trim_ascii_blanks(line.substr(0, eq)), "excludesfile"))
            continue;
        std::string value;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size() - eq - 1; ++i) {
            const char c = line[eq + 1 + i];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '\\' && eq + 2 + i < line.size()) {
                value.push_back(line[eq + 2 + i]);
                ++i;
            } else if ((c == '#' || c == ';') && !quoted) {
                break;
            } else {
                value.push_back(c);
            }
        }
        found = std::string(core::trim_ascii_blanks(value));
    }
    return found;
}

// The user's global ignore file, or an empty list.
Result<IgnoreList> global_ignore() {
    const std::string home = platform::home_dir().value_or("").string();
    const std::string config_home = platform::xdg_base_dir(platform::XdgBase::config).value_or("").string();
    std::optional<std::string> setting;
    for (const std::string& config : {config_home.empty() ? std::string() : config_home + "/git/config",
                                      home.starts_with('/') ? home + "/.gitconfig" : std::string()}) {
        if (config.empty())
            continue;
        auto text = read_small(OpenFile::open(config));
        if (text && *text)
            if (auto value = excludes_file_setting(**text))
                setting = std::move(value);
    }
    std::string path;
    if (setting && setting->starts_with("~/") && home.starts_with('/'))
        path = home + setting->substr(1);
    else if (setting && setting->starts_with('/'))
        path = *setting;
    else if (!setting && !config_home.empty())
        path = config_home + "/git/ignore";
    if (path.empty())
        return IgnoreList();
    auto list = read_ignore(OpenFile::open(path));
    if (!list)
        return IgnoreList();  // the user's own file: unreadable means no rules, as Git treats it
    return list;
}

// The ignore rules that one folder contributes.
struct Level {
    std::size_t base_len = 0;  // its absolute path's length ("/" counts as 0)
    IgnoreList dot_ignore, gitignore, exclude;
    bool has_git = false;
};

// info/exclude of the repository whose ".git" entry sits in `dir` (at `dir_path`).
Result<IgnoreList> repository_exclude(const Folder& dir, const std::string& dir_path, EntryKind git_kind) {
    // Git follows a link at info/exclude wherever it points, as it does for the global file.
    if (git_kind == EntryKind::directory)
        return read_ignore(OpenFile::open(join(dir_path, ".git/info/exclude")));
    if (git_kind != EntryKind::file)
        return IgnoreList();
    // A worktree or submodule: ".git" names the Git folder, whose "commondir" may name the
    // shared one that holds info/exclude.
    auto pointer = read_small(dir.open_file(".git"));
    if (!pointer || !*pointer || !(*pointer)->starts_with("gitdir:"))
        return IgnoreList();
    std::string_view line = **pointer;
    line = line.substr(0, line.find('\n'));
    const std::string git_dir = join(dir_path, core::trim_ascii_blanks(line.substr(7)));
    std::string common = git_dir;
    if (auto named = read_small(OpenFile::open(git_dir + "/commondir")); named && *named)
        common = join(git_dir, core::trim_ascii_blanks((**named).substr(0, (**named).find('\n'))));
    auto list = read_ignore(OpenFile::open(common + "/info/exclude"));
    return list ? std::move(*list) : IgnoreList();
}

struct EntryFlags {
    std::optional<EntryKind> git;
    bool gitignore = false, dot_ignore = false;
};

// Reads the ignore rules of a folder into a level; none when it has no ignore files and no
// ".git".
Result<std::optional<Level>> read_level(const Folder& dir, const std::string& dir_path, const EntryFlags& flags) {
    if (!flags.git && !flags.gitignore && !flags.dot_ignore)
        return std::nullopt;
    Level level;
    level.base_len = dir_path == "/" ? 0 : dir_path.size();
    level.has_git = flags.git.has_value();
    if (flags.dot_ignore) {
        auto list = read_ignore(dir.open_file(".ignore"));
        if (!list)
            return std::unexpected(list.error());
        level.dot_ignore = std::move(*list);
    }
    if (flags.gitignore) {
        auto list = read_ignore(dir.open_file(".gitignore"));
        if (!list)
            return std::unexpected(list.error());
        level.gitignore = std::move(*list);
    }
    if (flags.git) {
        auto list = repository_exclude(dir, dir_path, *flags.git);
        if (!list)
            return std::unexpected(list.error());
        level.exclude = std::move(*list);
    }
    return level;
}

class Walker {
public:
    Walker(const ProjectRoot& project, const std::function<bool(const WalkItem&)>& visit)
        : project_(project), visit_(visit) {
        path_ = project.path == "/" ? std::string() : project.path;
        root_len_ = path_.size();
    }

    Result<void> run() {
        auto global = global_ignore();
        if (!global)
            return std::unexpected(global.error());
        global_ = std::move(*global);
        // A descriptor of our own: a duplicate would share its read position with every
        // other walk of the same project.
        auto root = project_.dir.open_folder("");
        if (!root)
            return walk_error("", root.error());
        if (!visit_(WalkItem{"", EntryKind::directory}))
            return {};
        if (auto entered = enter(std::move(*root)); !entered)
            return entered;
        if (auto above = read_ancestors(); !above)
            return above;
        while (!frames_.empty()) {
            auto step = advance();
            if (!step)
                return std::unexpected(step.error());
            if (!*step)
                return {};
        }
        return {};
    }

private:
    struct Entry {
        std::uint32_t offset;
        std::uint16_t length;
        EntryKind kind;
    };
    struct Frame {
        Folder dir;  // may be closed while deeper folders are open
        std::string names;
        std::vector<Entry> entries;
        std::size_t next = 0;
        std::size_t path_len = 0;  // length of path_ for this folder
        bool has_level = false;
    };

    std::string_view rel(std::size_t len) const {
        return len <= root_len_ ? std::string_view()
                                : std::string_view(path_).substr(root_len_ + 1, len - root_len_ - 1);
    }

    // Reads a folder's entries and its ignore rules and makes it the current frame.
    Result<void> enter(Folder dir) {
        Frame frame;
        frame.path_len = path_.size();
        EntryFlags flags;
        auto listed = dir.read_entries([&](std::string_view name, EntryKind kind) {
            if (name.size() > 0xFFFF)
                return;
            if (name == ".git")
                flags.git = kind;
            else if (name == ".gitignore")
                flags.gitignore = true;
            else if (name == ".ignore")
                flags.dot_ignore = true;
            frame.entries.push_back(
                {static_cast<std::uint32_t>(frame.names.size()), static_cast<std::uint16_t>(name.size()), kind});
            frame.names.append(name);
        });
        if (!listed)
            return walk_error(rel(path_.size()), listed.error());
        const std::string dir_path = path_.empty() ? std::string("/") : path_;
        auto level = read_level(dir, dir_path, flags);
        if (!level)
            return walk_error(rel(path_.size()), level.error());
        if (*level) {
            levels_.push_back(std::move(**level));
            frame.has_level = true;
        }
        frame.dir = std::move(dir);
        frames_.push_back(std::move(frame));
        if (frames_.size() > kMaxOpenFolders)
            frames_[frames_.size() - kMaxOpenFolders - 1].dir = Folder();
        return {};
    }

    // The folders above the project, nearest first, up to a repository's top; only when
    // the project itself is not one.
    Result<void> read_ancestors() {
        if (!levels_.empty() && levels_.back().has_git)
            return {};
        std::string dir = project_.path;
        while (dir != "/") {
            dir = parent_of(dir);
            auto folder = Folder::open(dir);
            if (!folder)
                break;  // an unreadable parent has no rules for us
            EntryFlags flags;
            if (auto git = folder->info(".git", platform::Follow::no))
                flags.git = git->kind;
            for (auto [name, flag] : {std::pair{".gitignore", &flags.gitignore}, {".ignore", &flags.dot_ignore}})
                *flag = folder->info(name, platform::Follow::no).has_value();
            // Rules above the project that cannot be read are not ours to report.
            auto level = read_level(*folder, dir, flags);
            if (level && *level) {
                ancestors_.push_back(std::move(**level));
                if (ancestors_.back().has_git)
                    break;
            }
        }
        return {};
    }

    bool ignored(bool is_dir) const {
        IgnoreVerdict dot = IgnoreVerdict::none, git = IgnoreVerdict::none, exclude = IgnoreVerdict::none;
        std::size_t repo_base = root_len_;
        bool in_repo = false;
        auto consult = [&](const Level& level) {
            const std::string_view path = std::string_view(path_).substr(level.base_len + 1);
            if (dot == IgnoreVerdict::none && !level.dot_ignore.empty())
                dot = level.dot_ignore.match(path, is_dir);
            if (git == IgnoreVerdict::none && !level.gitignore.empty())
                git = level.gitignore.match(path, is_dir);
            if (exclude == IgnoreVerdict::none && !level.exclude.empty())
                exclude = level.exclude.match(path, is_dir);
            if (level.has_git) {
                repo_base = level.base_len;
                in_repo = true;
            }
            return level.has_git;
        };
        bool stop = false;
        for (auto it = levels_.rbegin(); it != levels_.rend() && !stop; ++it)
            stop = consult(*it);
        for (auto it = ancestors_.begin(); it != ancestors_.end() && !stop; ++it)
            stop = consult(*it);
        IgnoreVerdict verdict = dot != IgnoreVerdict::none ? dot : git != IgnoreVerdict::none ? git : exclude;
        if (verdict == IgnoreVerdict::none && !global_.empty())
            verdict = global_.match(std::string_view(path_).substr((in_repo ? repo_base : root_len_) + 1), is_dir);
        return verdict == IgnoreVerdict::ignore;
    }

    // The folder of the current frame, reopened name by name (never through a link) when
    // it was closed to save descriptors.
    Result<const Folder*> current_dir() {
        Frame& frame = frames_.back();
        if (frame.dir.valid())
            return &frame.dir;
        auto dir = project_.dir.open_folder("");
        for (auto name : split_project_path(rel(frame.path_len))) {
            if (!dir)
                break;
            dir = dir->open_child_folder(name);
        }
        if (!dir)
            return std::unexpected(dir.error());
        frame.dir = std::move(*dir);
        return &frame.dir;
    }

    // Handles the next entry of the current folder. Answers false when the visitor stopped.
    Result<bool> advance() {
        Frame& frame = frames_.back();
        if (frame.next == frame.entries.size()) {
            if (frame.has_level)
                levels_.pop_back();
            path_.resize(frame.path_len);
            frames_.pop_back();
            if (!frames_.empty())
                path_.resize(frames_.back().path_len);
            return true;
        }
        const Entry entry = frame.entries[frame.next++];
        const std::string_view name(frame.names.data() + entry.offset, entry.length);
        if (name.front() == '.' || is_blocked_name(name))
            return true;
        path_.resize(frame.path_len);
        path_.push_back('/');
        path_.append(name);
        const bool is_dir = entry.kind == EntryKind::directory;
        if (ignored(is_dir))
            return true;
        if (!visit_(WalkItem{rel(path_.size()), entry.kind}))
            return false;
        if (!is_dir)
            return true;
        auto parent = current_dir();
        if (!parent)
            return walk_error(rel(frame.path_len), parent.error());
        auto child = (*parent)->open_child_folder(name);
        if (!child) {
            if (child.error().os_code == ENOENT)
                return true;  // removed since it was listed
            return walk_error(rel(path_.size()), child.error());
        }
        if (auto entered = enter(std::move(*child)); !entered)
            return std::unexpected(entered.error());
        return true;
    }

    const ProjectRoot& project_;
    const std::function<bool(const WalkItem&)>& visit_;
    std::string path_;  // absolute path of the current entry; "" stands for "/"
    std::size_t root_len_ = 0;
    std::vector<Frame> frames_;
    std::vector<Level> levels_;     // walked folders with rules, outermost first
    std::vector<Level> ancestors_;  // folders above the project with rules, nearest first
    IgnoreList global_;
};

}  // namespace

Result<void> walk_project(const ProjectRoot& project, const std::function<bool(const WalkItem&)>& visit) {
    return Walker(project, visit).run();
}

}  // namespace orvane::workspace
