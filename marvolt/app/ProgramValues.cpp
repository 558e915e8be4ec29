/*
 * Derives the resource folders from the executable's real location, so starting it through a
 * symbolic link still finds them.
 */
#include "marvolt/app/ProgramValues.hpp"

#include "marvolt/platform/Process.hpp"

namespace marvolt::app {

namespace fs = std::filesystem;

ProgramPaths programPathsFor(const fs::path& programFile)
{
    const fs::path realFile = fs::weakly_canonical(fs::absolute(programFile));
    // /opt/m/a/b/prog gives /opt/m/dist.
    const fs::path basePath = realFile.parent_path().parent_path().parent_path() / "dist";
    return {basePath, basePath / "public"};
}

ProgramPaths currentProgramPaths()
{
    return programPathsFor(platform::programFile());
}

}  // namespace marvolt::app
