/*
 * Builds the command that starts a desktop file dialog program and reads back its answer.
 * copyHostEnvironment takes a snapshot of environ. findFileDialogCommand searches that copy's PATH
 * for zenity and kdialog, picks one, and returns its absolute path, its argv and the environment
 * to start it with; only zenity's copy gets a WINDOWID entry. After the program exits,
 * parseFileDialogOutput turns its captured output into at most one file.
 */
#include "FileDialogCommand.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

// environ is declared here so that copyHostEnvironment can walk it up to its terminating null
// entry.
extern char** environ;

namespace
{
// Used when the environment has no PATH at all, as a shell would.
constexpr const char* fallbackSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The '=' is part of the match, so "PATHX=..." never answers for PATH. The first matching entry
// wins and any later duplicate is ignored.
std::optional<std::string> findVariable (const EnvironmentCopy& environment, const std::string& name)
{
    const auto prefix = name + "=";

    for (const auto& entry : environment)
        if (entry.compare (0, prefix.size(), prefix) == 0)
            return entry.substr (prefix.size());

    return std::nullopt;
}

// stat follows symbolic links, so a link to an executable regular file is accepted. A directory
// fails S_ISREG even though access would grant X_OK on it.
bool isExecutableFile (const std::string& path)
{
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

// Only absolute folders are searched: an empty or relative entry would make the result
// depend on the host's working directory.
std::optional<std::string> findOnPath (const EnvironmentCopy& environment, const std::string& program)
{
    const auto searchPath = findVariable (environment, "PATH").value_or (fallbackSearchPath);
    std::string::size_type start = 0;

    // The test is <= so that an empty entry after a final ':' is still visited. For "/usr/bin:",
    // the first pass finds "/usr/bin" and the second finds "" at start 9 and skips it; start then
    // becomes 10 and the loop ends.
    while (start <= searchPath.size())
    {
        auto end = searchPath.find (':', start);
        if (end == std::string::npos)
            end = searchPath.size();

        const auto folder = searchPath.substr (start, end - start);

        if (! folder.empty() && folder.front() == '/')
        {
            auto candidate = folder;
            candidate += '/';
            candidate += program;

            if (isExecutableFile (candidate))
                return candidate;
        }

        start = end + 1;
    }

    return std::nullopt;
}

// Every existing WINDOWID entry is removed before one is appended, so the program sees exactly one
// value.
void setWindowId (EnvironmentCopy& environment, juce::uint64 windowId)
{
    const std::string name = "WINDOWID=";
    environment.erase (std::remove_if (environment.begin(), environment.end(),
                                       [&name] (const std::string& entry)
                                       { return entry.compare (0, name.size(), name) == 0; }),
                       environment.end());
    environment.push_back (name + std::to_string (windowId));
}

std::string startFolderPath (const FileDialogRequest& request)
{
    return juce::File::addTrailingSeparator (request.startFolder.getFullPathName()).toStdString();
}

std::vector<std::string> zenityArguments (const std::string& executable, const FileDialogRequest& request)
{
    std::vector<std::string> arguments { executable, "--file-selection", ("--title=" + request.title).toStdString() };

    if (request.isSave)
        arguments.emplace_back ("--save");

    juce::StringArray patterns;
    // The filter splits on ';', ',' or '|', and quotes keep a token whole. For example,
    // "*.json;*.txt" becomes "--file-filter=*.json *.txt".
    patterns.addTokens (request.filter, ";,|", "\"");
    arguments.push_back (("--file-filter=" + patterns.joinIntoString (" ")).toStdString());

    // A folder given with its trailing separator opens that folder, with no file name typed.
    arguments.push_back ("--filename=" + startFolderPath (request));
    return arguments;
}

std::vector<std::string> kdialogArguments (const std::string& executable, const FileDialogRequest& request, juce::uint64 windowId)
{
    std::vector<std::string> arguments { executable, ("--title=" + request.title).toStdString() };

    if (windowId != 0)
    {
        arguments.emplace_back ("--attach");
        arguments.push_back (std::to_string (windowId));
    }

    arguments.emplace_back (request.isSave ? "--getsavefilename" : "--getopenfilename");
    arguments.push_back (startFolderPath (request));
    // Only ';' is replaced, so "*.json;*.txt" becomes "(*.json *.txt)".
    arguments.push_back (("(" + request.filter.replaceCharacter (';', ' ') + ")").toStdString());
    return arguments;
}
}

EnvironmentCopy copyHostEnvironment()
{
    EnvironmentCopy environment;

    // A null environ yields an empty copy rather than a crash.
    for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        environment.emplace_back (*entry);

    return environment;
}

std::optional<FileDialogCommand> findFileDialogCommand (const FileDialogRequest& request, EnvironmentCopy environment, juce::uint64 windowId)
{
    const auto zenity = findOnPath (environment, "zenity");
    const auto kdialog = findOnPath (environment, "kdialog");
    const auto inKdeSession = juce::String (findVariable (environment, "KDE_FULL_SESSION").value_or ("")).equalsIgnoreCase ("true");

    // kdialog gets its window through --attach, so its environment is passed on untouched.
    if (kdialog.has_value() && (inKdeSession || ! zenity.has_value()))
        return FileDialogCommand { *kdialog, kdialogArguments (*kdialog, request, windowId), std::move (environment) };

    if (! zenity.has_value())
        return std::nullopt;

    if (windowId != 0)
        setWindowId (environment, windowId);

    return FileDialogCommand { *zenity, zenityArguments (*zenity, request), std::move (environment) };
}

juce::Array<juce::File> parseFileDialogOutput (const std::string& output, bool exitedNormally)
{
    // A missing final line feed means the output may be cut short, so it chooses nothing, just as
    // a non-zero exit does.
    if (! exitedNormally || output.empty() || output.back() != '\n')
        return {};

    const auto line = output.substr (0, output.size() - 1);

    // The two-character string includes the NUL byte, so an embedded NUL or a second line rejects
    // the whole output.
    if (line.find_first_of (std::string ("\n\0", 2)) != std::string::npos)
        return {};

    // juce::File takes a leading '~' for a home folder ("~root/Mix.json" would be
    // /root/Mix.json), so only a path from the root is a choice.
    if (line.empty() || line.front() != '/')
        return {};

    // The length is passed explicitly because the bytes are decoded as UTF-8.
    return { juce::File (juce::String::fromUTF8 (line.data(), static_cast<int> (line.size()))) };
}
