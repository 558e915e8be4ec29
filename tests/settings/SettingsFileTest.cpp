/*
 * Exercises reading, replacing and tidying up around a settings file on the real file system. A
 * save goes through a temporary file beside its final target, so many cases list the folder
 * afterwards to show that nothing extra remains, whether the save succeeded or failed. Links are
 * followed to the file they name, and the links themselves must survive. Some cases change state
 * of the whole process, such as the working folder, the umask or the file size limit, and restore
 * it before they look at the result.
 */
#include "marvolt/settings/SettingsFile.hpp"

#include "TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;
using marvolt::settings::readSettingsFile;
using marvolt::settings::writeSettingsFile;

namespace {

// Follows symbolic links, so for a link this gives the permissions of its target.
fs::perms permissionsOf(const std::string& path)
{
    return fs::status(path).permissions();
}

// Makes every write beyond the first `bytes` of a file fail (EFBIG) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process. With the signal ignored, the write fails with an
        // error the code under test can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered; an unprivileged process could not raise the hard limit
        // again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before restoring the handler, so the signal is never armed while the small
    // limit still applies.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

class SettingsFileTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::string settings = folder.file("marvolt.conf");
};

TEST_F(SettingsFileTest, ReadsTheWholeFileOrNothingWhenThereIsNone)
{
    // A missing file gives no value, while an empty file gives an empty string; callers can tell
    // the two apart.
    EXPECT_FALSE(readSettingsFile(settings).has_value());
    // The length is explicit because the text holds a zero byte, at which a plain C string would
    // end.
    const std::string content("{\"a\":\n\0 1}", 10);
    writeFile(settings, content);
    EXPECT_EQ(readSettingsFile(settings), content);
    writeFile(settings, "");
    EXPECT_EQ(readSettingsFile(settings), "");
}

TEST_F(SettingsFileTest, ReadingAFolderOrThroughAFileFails)
{
    fs::create_directory(folder.file("folder"));
    EXPECT_THROW(readSettingsFile(folder.file("folder")), std::runtime_error);
    writeFile(settings, "{}");
    // The path runs through a regular file, which is reported as an error and not as a missing
    // file.
    EXPECT_THROW(readSettingsFile(settings + "/inner.conf"), std::system_error);
}

TEST_F(SettingsFileTest, CreatesAndReplacesTheFileLeavingNothingElse)
{
    writeSettingsFile(settings, "first");
    EXPECT_EQ(readFile(settings), "first");
    writeSettingsFile(settings, "second, longer than the first");
    // Shorter than the text before it, so any tail left from the old content would show.
    writeSettingsFile(settings, "third");
    EXPECT_EQ(readFile(settings), "third");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"marvolt.conf"});
}

TEST_F(SettingsFileTest, ARelativePathIsTakenFromTheWorkingFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    // The macro catches an exception, so the working folder is restored even if the write fails.
    EXPECT_NO_THROW(writeSettingsFile("relative.conf", "relative"));
    fs::current_path(previous);
    EXPECT_EQ(readFile(folder.file("relative.conf")), "relative");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"relative.conf"});
}

TEST_F(SettingsFileTest, KeepsTheFilesPermissions)
{
    writeFile(settings, "old");
    // Read and write for the owner and read for the group: a mode that a new file would not get
    // under a common umask of 022, so it has to be carried over.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeSettingsFile(settings, "new");
    EXPECT_EQ(permissionsOf(settings), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsFileTest, ANewFileGetsTheUsualPermissions)
{
    // A umask of 027 takes write from the group and everything from others, so the usual 0666
    // becomes 0640, as checked below.
    const mode_t previous = ::umask(027);
    writeSettingsFile(settings, "new");
    ::umask(previous);
    EXPECT_EQ(permissionsOf(settings), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsFileTest, WritesThroughSymbolicLinksAndKeepsThem)
{
    TemporaryFolder elsewhere;
    const std::string target = elsewhere.file("real.conf");
    writeFile(target, "old");
    fs::create_symlink(target, folder.file("middle.conf"));  // absolute, into another folder
    fs::create_symlink("middle.conf", settings);             // relative, a chain of two

    writeSettingsFile(settings, "new");

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.file("middle.conf"))));
    EXPECT_EQ(fs::read_symlink(settings), "middle.conf");
    EXPECT_EQ(readFile(target), "new");
    // The temporary file belongs in the folder of the final target, so this folder is checked for
    // leftovers too.
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{"real.conf"});
    EXPECT_EQ(folder.names().size(), 2U);
}

TEST_F(SettingsFileTest, InASharedStickyFolderOnlyLinksOfOursOrTheFoldersOwnerAreFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    constexpr uid_t kNobody = 65534;
    TemporaryFolder elsewhere;
    const std::string target = elsewhere.file("precious.conf");
    writeFile(target, "precious");
    // Anyone may create entries here, but the sticky bit limits who may remove them, as in a
    // shared temporary folder.
    fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
    fs::create_symlink(target, settings);
    // lchown changes the owner of the link itself; the target still belongs to the user running
    // the test.
    ASSERT_EQ(::lchown(settings.c_str(), kNobody, kNobody), 0);

    // The link belongs neither to this user nor to the folder's owner, so following it is refused
    // and the target stays as it was.
    EXPECT_THROW(writeSettingsFile(settings, "new"), std::system_error);
    EXPECT_EQ(readFile(target), "precious");

    // The same link in a folder that is not open to all, or owned by the folder's owner.
    fs::permissions(folder.path(), fs::perms::owner_all);
    writeSettingsFile(settings, "mine");
    EXPECT_EQ(readFile(target), "mine");
    fs::permissions(folder.path(), fs::perms::all | fs::perms::sticky_bit);
    // The link's owner now owns the folder as well, which is enough for it to be followed although
    // the folder is open to all again.
    ASSERT_EQ(::lchown(folder.path().c_str(), kNobody, kNobody), 0);
    writeSettingsFile(settings, "theirs");
    EXPECT_EQ(readFile(target), "theirs");
}

TEST_F(SettingsFileTest, ADanglingLinkGetsItsTargetCreated)
{
    fs::create_symlink("target.conf", settings);
    writeSettingsFile(settings, "new");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settings)));
    EXPECT_EQ(readFile(folder.file("target.conf")), "new");
}

TEST_F(SettingsFileTest, ALinkLoopFails)
{
    // The link names itself, so resolving it never reaches a file.
    fs::create_symlink("marvolt.conf", settings);
    EXPECT_THROW(writeSettingsFile(settings, "new"), std::system_error);
}

TEST_F(SettingsFileTest, AMissingFolderFailsAndCreatesNothing)
{
    EXPECT_THROW(writeSettingsFile(folder.file("missing/marvolt.conf"), "new"), std::system_error);
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheEarlierFileWhole)
{
    const std::string earlier = "earlier content";
    writeFile(settings, earlier);
    // 65536 bytes against a limit of 4096, so the write fails after it has begun and not when the
    // file is opened.
    const std::string large(64 * 1024, 'x');
    {
        // The inner block ends the limit before the checks that follow.
        FileSizeLimit limit(4096);
        EXPECT_THROW(writeSettingsFile(settings, large), std::system_error);
    }
    EXPECT_EQ(readFile(settings), earlier);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"marvolt.conf"});
}

TEST_F(SettingsFileTest, AFailedRenameLeavesTheTargetAndNoTemporaryFile)
{
    // A folder cannot be replaced by a file.
    fs::create_directory(settings);
    // The file inside shows that the folder was neither removed nor emptied to make room.
    writeFile(settings + "/inside", "kept");
    EXPECT_THROW(writeSettingsFile(settings, "new"), std::system_error);
    EXPECT_EQ(readFile(settings + "/inside"), "kept");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"marvolt.conf"});
}

TEST_F(SettingsFileTest, LeftoversOfAnInterruptedSaveAreRemovedAndNothingElse)
{
    writeFile(settings, "{}");
    // A leftover is named with a dot, the settings file's name, another dot, eight hexadecimal
    // digits and ".tmp". Its content plays no part.
    writeFile(folder.file(".marvolt.conf.0a1b2c3d.tmp"), "cut off by a crash");
    writeFile(folder.file(".marvolt.conf.ffffffff.tmp"), "{\"schedule\": [");
    // Near misses: another file's, wrong digits, wrong length, no dot in front.
    const std::vector<std::string> kept = {".other.conf.0a1b2c3d.tmp", ".marvolt.conf.0a1b2c3g.tmp",
                                           ".marvolt.conf.0a1b2c3.tmp", "marvolt.conf.0a1b2c3d.tmp", "marvolt.conf"};
    for (const std::string& name : kept) writeFile(folder.file(name), "kept");
    // The loop also wrote "kept" to the settings file, so its content is put back for the last
    // comparison.
    writeFile(settings, "{}");

    marvolt::settings::removeLeftoverTemporaries(settings);
    std::vector<std::string> names = folder.names();
    // Both lists are sorted so that the order in which the folder is listed does not matter.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(readFile(settings), "{}");
    marvolt::settings::removeLeftoverTemporaries(folder.file("missing/marvolt.conf"));  // no error
}
