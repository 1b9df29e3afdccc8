/*
 * Runs PendingFile and write_file_atomic against a real folder and checks content, permission bits
 * and directory entries after success and after failure. The fixture gives each test a fresh
 * folder and a known umask, and its helpers inspect the result through the file system, not
 * through the code under test. Steps that change or end a whole process, such as limits, user ids,
 * SIGKILL and remove_leftovers, run in a forked child. The child reports by exit status, since a
 * gtest check failing there would not reach the parent.
 */
#include "platform/atomic_file.hpp"

#include "platform/leftovers.hpp"
#include "platform/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using fs::perms;

class AtomicFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvane-atomic-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so `pattern` holds the real folder name
        // afterwards. It makes the folder with mode 0700.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::permissions(dir_, perms(0755));  // so an unprivileged child can look inside
        // The umask belongs to the whole process and decides the modes of new files: fixed at 022,
        // a requested 0666 comes out as 0644 wherever the tests run.
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        // An ordinary user cannot empty a folder left at 0555, so the bits are opened up before
        // remove_all. The loop changes a subfolder before the iterator steps into it.
        fs::permissions(dir_, perms::all, fs::perm_options::add);
        for (auto& entry : fs::recursive_directory_iterator(dir_))
            if (entry.is_directory())
                fs::permissions(entry.path(), perms::all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // The mode is set after the text is written: the stream's own creation is subject to the
    // umask, and a mode such as 0444 would stop an ordinary user from opening the file to write.
    void put(const fs::path& path, std::string_view text, perms mode) {
        std::ofstream(path, std::ios::binary) << text;
        fs::permissions(path, mode);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }
    // Names in `folder` that a write may have left behind.
    static std::vector<std::string> temporaries(const fs::path& folder) {
        // Matches the uuid form's prefix alone. Tests of the short ".tmp" form count directory
        // entries instead.
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".orvane-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // Runs `body` in a forked child and answers its exit status (0 = every check held).
    static int in_child(const std::function<int()>& body) {
        // _exit skips the exit handlers and stream flushing inherited from the parent. The locals
        // of `body` are still destroyed, because it returns first.
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(body());
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal answers 128 plus its number, as shells do: SIGKILL is 9, so
        // 137, which stays apart from the small codes the bodies return.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    fs::path dir_;
    mode_t old_umask_ = 0;
};

TEST_F(AtomicFile, ReplacesContentAndKeepsTheTargetsPermissionBits) {
    // The 0644 passed below must lose to each of these. With 0444 the temporary file turns
    // read-only before its bytes are written, which works because its descriptor is already open
    // for writing.
    for (perms mode : {perms(0755), perms(0600), perms(0444), perms(0640)}) {
        const fs::path target = dir_ / "file";
        put(target, "old text", mode);
        ASSERT_TRUE(write_file_atomic(target, "new text", perms(0644))) << int(mode);
        EXPECT_EQ(read(target), "new text");
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_TRUE(temporaries(dir_).empty());
        // The next round's put could not reopen a 0444 file as an ordinary user, so each round
        // starts without one.
        fs::remove(target);
    }
}

TEST_F(AtomicFile, NewFileTakesTheCallersModeNarrowedByTheUmask) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    ASSERT_TRUE(write_file_atomic(dir->get(), "private", "k", perms(0600)));
    // No target exists, so the mode goes straight to the creating open and the umask applies: 0666
    // without 022 is 0644, while 0600 has no bits to lose.
    ASSERT_TRUE(write_file_atomic(dir->get(), "wide", "w", perms(0666)));
    EXPECT_EQ(mode_of(dir_ / "private"), perms(0600));
    EXPECT_EQ(mode_of(dir_ / "wide"), perms(0644));
    EXPECT_EQ(read(dir_ / "wide"), "w");
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, TheExactRuleGivesTheModeWhateverTheTargetHad) {
    for (perms had : {perms(0644), perms(0755), perms(0400), perms(0600)}) {
        const fs::path target = dir_ / "data.json";
        put(target, "old", had);
        ASSERT_TRUE(write_file_atomic(target, "new", perms(0600), FileMode::exact)) << int(had);
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(mode_of(target), perms(0600)) << int(had);
    }
    ::umask(077);
    // Under umask 077 a plain creation with 0644 would give 0600. The exact rule sets the bits
    // with fchmod, which ignores the umask.
    ASSERT_TRUE(write_file_atomic(dir_ / "shared", "s", perms(0644), FileMode::exact));
    EXPECT_EQ(mode_of(dir_ / "shared"), perms(0644));
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, ReplacingALinkWritesAFileInItsPlaceAndLeavesTheLinkTargetAlone) {
    put(dir_ / "real", "real", perms(0751));
    fs::create_symlink("real", dir_ / "link");
    // The two steps treat the link differently: fstatat follows it and finds 0751, while renameat
    // replaces the link itself. The 0600 passed here goes unused.
    ASSERT_TRUE(write_file_atomic(dir_ / "link", "new", perms(0600)));
    EXPECT_FALSE(fs::is_symlink(dir_ / "link"));
    EXPECT_EQ(mode_of(dir_ / "link"), perms(0751));  // bits of what the link pointed at
    EXPECT_EQ(read(dir_ / "real"), "real");
}

TEST_F(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryBehind) {
    // A folder in the target's place cannot be renamed over.
    fs::create_directories(dir_ / "taken" / "inner");
    // The folder passes the early steps, since its mode can be read and copied. The failure comes
    // at renameat, when a written temporary file already exists and the destructor has to remove
    // it.
    auto result = write_file_atomic(dir_ / "taken", "x", perms(0644));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_code, EISDIR);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));

    // The parent folder does not exist.
    result = write_file_atomic(dir_ / "missing" / "file", "x", perms(0644));
    // Here open_directory fails, before a temporary file is made.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().os_code, ENOENT);
    EXPECT_NE(result.error().text.find("(os error 2)"), std::string::npos);
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, AWriteThatFailsHalfwayRemovesItsTemporaryFile) {
    put(dir_ / "file", "old", perms(0644));
    // A file-size limit makes the write itself fail (EFBIG) after the temporary exists.
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The first write is cut short at 1024 bytes, and the loop's next call, with 3072 left,
        // fails with EFBIG. SIGXFSZ is ignored above because by default it would kill the child.
        // The hard limit is lowered too, which an ordinary process cannot undo, hence the fork.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = write_file_atomic(dir_ / "file", std::string(4096, 'x'), perms(0644));
        return !result && result.error().os_code == EFBIG ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(dir_ / "file"), "old");
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, AReadOnlyFolderRefusesTheWriteForAnOrdinaryUser) {
    const fs::path locked = dir_ / "locked";
    fs::create_directory(locked);
    // The file itself is writable by everyone, so a refusal can come only from the folder, where
    // the temporary file has to be created.
    put(locked / "file", "old", perms(0666));
    fs::permissions(locked, perms(0555));
    const int status = in_child([&] {
        // Root would pass the permission check, so the child drops to an ordinary user. The group
        // goes first, because after giving up the user id it may no longer change it. Without the
        // right to switch, the child answers 2 and the test fails.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            return 2;  // nobody
        auto result = write_file_atomic(locked / "file", "new", perms(0644));
        return !result && result.error().os_code == EACCES ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(locked / "file"), "old");
    EXPECT_TRUE(temporaries(locked).empty());
}

TEST_F(AtomicFile, RenameNewNeverReplacesAnExistingName) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    put(dir_ / "kept", "kept", perms(0644));
    fs::create_directory(dir_ / "folder");
    for (const char* name : {"kept", "folder"}) {
        // Declared inside the loop, so each refused file is destroyed, and its temporary removed,
        // before the next name is tried.
        auto file = PendingFile::create(dir->get(), perms(0644));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("intruder"));
        auto result = file->rename_new(name);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().os_code, EEXIST);
    }
    EXPECT_EQ(read(dir_ / "kept"), "kept");
    EXPECT_TRUE(temporaries(dir_).empty());

    auto file = PendingFile::create(dir->get(), perms(0640));
    ASSERT_TRUE(file);
    // Empty input makes no write call at all, and the file must still appear, with size zero.
    ASSERT_TRUE(file->write(""));
    ASSERT_TRUE(file->rename_new("fresh"));
    EXPECT_EQ(read(dir_ / "fresh"), "");
    EXPECT_EQ(mode_of(dir_ / "fresh"), perms(0640));
    EXPECT_EQ(fs::hard_link_count(dir_ / "fresh"), 1u);  // moved, not linked
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, APendingFileDroppedUncommittedRemovesItself) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    {
        // The named form is forced so that the folder has an entry to look for. The inner braces
        // end the object's life before the last check.
        auto file = PendingFile::create(dir->get(), perms(0600), TempName::uuid, Unnamed::never);
        ASSERT_TRUE(file);
        // ".orvane-" is 8 characters and the text of a UUID 36, so 44 in all.
        EXPECT_EQ(file->temp_name().size(), 8u + 36u);
        EXPECT_EQ(temporaries(dir_), std::vector<std::string>{file->temp_name()});
        ASSERT_TRUE(file->write("draft"));
        // Taking a missing file's mode fails; the caller just lets the file go.
        EXPECT_EQ(file->copy_mode_from("absent").error().os_code, ENOENT);
    }
    EXPECT_TRUE(temporaries(dir_).empty());
}

TEST_F(AtomicFile, TheShortNameFormIsDotTmpAndSixLettersOrDigits) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    std::set<std::string> names;
    {
        std::vector<PendingFile> files;
        for (int i = 0; i < 20; ++i) {
            auto file = PendingFile::create(dir->get(), perms(0600), TempName::short_random, Unnamed::never);
            ASSERT_TRUE(file);
            const std::string& name = file->temp_name();
            ASSERT_EQ(name.size(), 10u) << name;
            EXPECT_EQ(name.substr(0, 4), ".tmp");
            EXPECT_TRUE(std::ranges::all_of(name.substr(4), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c));
            })) << name;
            // The name is copied before the move below: `name` refers into `file`, and the move
            // constructor clears the source's temp_name_.
            names.insert(name);
            // Keeping the files alive keeps their names taken. Both this move and the vector's
            // growth leave emptied objects behind, whose destructors must not unlink anything; the
            // count of 20 entries below shows that.
            files.push_back(std::move(*file));
        }
        EXPECT_EQ(names.size(), 20u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 20);
    }
    EXPECT_TRUE(fs::is_empty(dir_));
}

// Where the file system has unnamed files, a write that never finished leaves nothing, even
// when the process is killed in the middle; the finished one appears whole under its name.
TEST_F(AtomicFile, AnUnfinishedWriteLeavesNothingWhateverEndsTheProcess) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    // Creation falls back to a named file without an error, so unnamed() has to be asked.
    if (auto probe = PendingFile::create(dir->get(), perms(0600)); !probe || !probe->unnamed())
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    put(dir_ / "kept", "old", perms(0644));
    for (TempName form : {TempName::uuid, TempName::short_random}) {
        const int status = in_child([&] {
            auto fresh = PendingFile::create(dir->get(), perms(0644), form);
            auto replacing = PendingFile::create(dir->get(), perms(0600), form);
            if (!fresh || !replacing || !fresh->unnamed() || !fresh->write("half") || !replacing->write("half"))
                return 1;
            if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 1)
                return 2;  // only "kept" shows
            ::raise(SIGKILL);
            return 3;
        });
        // Only death by the signal gives 137; a failed check inside the child would show as 1, 2
        // or 3.
        EXPECT_EQ(status, 128 + SIGKILL);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }

    auto file = PendingFile::create(dir->get(), perms(0640));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("whole"));
    // A refused rename_new leaves the file open and uncommitted, so the same object can try
    // another name. The second call skips the fsync because flushed_ is already set.
    EXPECT_EQ(file->rename_new("kept").error().os_code, EEXIST);
    ASSERT_TRUE(file->rename_new("fresh"));
    EXPECT_EQ(read(dir_ / "fresh"), "whole");
    EXPECT_EQ(mode_of(dir_ / "fresh"), perms(0640));
    EXPECT_EQ(fs::hard_link_count(dir_ / "fresh"), 1u);
    ASSERT_TRUE(write_file_atomic(dir_ / "kept", "new", perms(0600)));
    EXPECT_EQ(read(dir_ / "kept"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// Named temporary files and temporary folders go on the way out of a program that ends
// without unwinding, and nothing new is made after that.
TEST_F(AtomicFile, TheExitPathRemovesNamedTemporaryFilesAndFolders) {
    auto dir = open_directory(dir_);
    ASSERT_TRUE(dir);
    // remove_leftovers also stops later creation for the whole process, which would break other
    // tests if it ran in the parent.
    const int status = in_child([&] {
        auto file = PendingFile::create(dir->get(), perms(0600), TempName::short_random, Unnamed::never);
        auto folder = TempFolder::make(dir_, ".orvane-npm-");
        if (!file || !file->write("half") || !folder)
            return 1;
        std::ofstream(folder->path() / "inside") << "x";
        if (std::distance(fs::directory_iterator(dir_), fs::directory_iterator()) != 2)
            return 2;
        remove_leftovers();
        if (!fs::is_empty(dir_))
            return 3;
        // ECANCELED is not EEXIST, so with_free_name gives up at once and passes it on instead of
        // drawing another name.
        auto late = PendingFile::create(dir->get(), perms(0600), TempName::uuid, Unnamed::never);
        if (late || late.error().os_code != ECANCELED || TempFolder::make(dir_, "x"))
            return 4;
        std::_Exit(0);  // as the program's exit path: no destructor runs
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace orvane::platform
