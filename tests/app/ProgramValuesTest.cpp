/*
 * Builds a small install tree in a fresh temporary folder and checks that programPathsFor finds
 * the resource folder from the program's real place, whichever link or relative path leads there.
 */
#include "marvolt/app/ProgramValues.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using marvolt::app::programPathsFor;

class ProgramValuesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in this string with the name of the folder it makes,
        // so the string must be writable.
        std::string pattern = (fs::temp_directory_path() / "marvolt-paths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Resolved at once, because the temporary folder may itself lie behind a link and the
        // expected paths are compared with resolved ones.
        root = fs::canonical(pattern);
        program = root / "opt" / "marvolt" / "bin" / "marvolt";
        fs::create_directories(program.parent_path());
        std::ofstream(program) << "program";
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    fs::path program;
};

TEST_F(ProgramValuesTest, TheResourceFolderIsDistInTheThirdAncestor)
{
    // Going up from the program gives bin, marvolt and opt, so the result is opt/dist. That folder
    // is never created, so it need not exist.
    const auto paths = programPathsFor(program);
    EXPECT_EQ(paths.basePath, root / "opt" / "dist");
    EXPECT_EQ(paths.publicPath, root / "opt" / "dist" / "public");
}

TEST_F(ProgramValuesTest, ALinkToTheProgramIsFollowedToItsTarget)
{
    fs::create_directories(root / "usr" / "local" / "bin");
    const fs::path link = root / "usr" / "local" / "bin" / "marvolt";
    fs::create_symlink(fs::relative(program, link.parent_path()), link);
    EXPECT_EQ(programPathsFor(link).basePath, root / "opt" / "dist");
}

TEST_F(ProgramValuesTest, LinkedFoldersAndRelativePathsAreResolved)
{
    fs::create_symlink(root / "opt" / "marvolt", root / "current");
    EXPECT_EQ(programPathsFor(root / "current" / "bin" / "marvolt").basePath, root / "opt" / "dist");

    // The working folder belongs to the whole process, so it is put back before the check and
    // before TearDown removes the tree.
    const fs::path previous = fs::current_path();
    fs::current_path(root / "opt");
    const auto paths = programPathsFor("marvolt/bin/../bin/marvolt");
    fs::current_path(previous);
    EXPECT_EQ(paths.basePath, root / "opt" / "dist");
}
