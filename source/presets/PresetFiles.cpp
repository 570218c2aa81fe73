#include "PresetFiles.h"

#include "PresetNames.h"
#include "ScopedDescriptor.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PresetFiles
{
namespace
{
    bool isPreset (const struct stat& info) { return S_ISREG (info.st_mode) && info.st_size <= maxBytes; }

    Text refused (Text::Refusal refusal) { return { refusal, {} }; }

    Text refusalFor (const struct stat& info)
    {
        return refused (S_ISREG (info.st_mode) ? Text::Refusal::tooLarge : Text::Refusal::notARegularFile);
    }

    // The text of bytes that are strict UTF-8. JUCE's own check lets overlong forms and
    // surrogates through, and such a name would not come back to the same bytes when the
    // operations build its path.
    std::optional<juce::String> fromStrictUtf8 (const char* bytes, size_t length)
    {
        if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (length)))
            return std::nullopt;

        auto text = juce::String::fromUTF8 (bytes, static_cast<int> (length));

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); c >= 0xd800 && c <= 0xdfff)
                return std::nullopt;

        if (text.getNumBytesAsUTF8() != length || std::memcmp (text.toRawUTF8(), bytes, length) != 0)
            return std::nullopt;

        return text;
    }

    struct ClosesDirectory
    {
        void operator() (DIR* directory) const { ::closedir (directory); }
    };

    // A file name of a folder that is a preset if what it names proves to be one.
    struct Candidate
    {
        std::string fileName;
        juce::String name;
        bool isPreset = false;
    };

    // What is neither a file nor a link (nor of a type the file system does not tell) is no preset.
    bool mayBePreset (const dirent& entry) { return entry.d_type == DT_REG || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN; }

    // The type and size of each candidate's file, a link followed as loading follows it.
    // That is a system call per file, most of what listing a large folder costs, so a large
    // folder's calls are shared among a few threads; a share whose thread cannot be started
    // is left to the calling one.
    void markPresets (int folderDescriptor, std::vector<Candidate>& candidates)
    {
        const auto mark = [folderDescriptor, &candidates] (size_t first, size_t last)
        {
            for (auto i = first; i < last; ++i)
            {
                struct stat info = {};
                candidates[i].isPreset = ::fstatat (folderDescriptor, candidates[i].fileName.c_str(), &info, 0) == 0 && isPreset (info);
            }
        };

        constexpr size_t candidatesPerHelper = 1024;
        constexpr size_t maxHelpers = 3;
        const auto helpers = std::min (maxHelpers, candidates.size() / candidatesPerHelper);
        const auto share = candidates.size() / (helpers + 1);

        // Room for every thread comes first: once one runs, nothing may leave this function
        // before it is joined. Starting one can still fail, for want of a thread
        // (std::system_error) or of memory for its state (std::bad_alloc).
        std::vector<std::thread> started;
        started.reserve (helpers);
        size_t next = 0;

        try
        {
            for (size_t helper = 0; helper < helpers; ++helper, next += share)
                started.emplace_back (mark, next, next + share);
        }
        catch (const std::exception&)
        {
        }

        mark (next, candidates.size());

        for (auto& thread : started)
            thread.join();
    }
}

bool isPreset (const juce::File& file)
{
    struct stat info = {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && isPreset (info);
}

bool isReadableDocument (const juce::String& documentText)
{
    return static_cast<juce::int64> (documentText.getNumBytesAsUTF8()) <= maxBytes
           && tarsel::readOutsideJson (documentText, documentLimits).has_value();
}

Text read (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    // The type is checked before opening, so a FIFO is never opened and a device never read.
    struct stat info = {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return refused (Text::Refusal::unreadable);

    if (! isPreset (info))
        return refusalFor (info);

    // The entry may be swapped between the check and the open: O_NONBLOCK keeps a FIFO put
    // in its place from blocking the open, and the opened file itself is checked again.
    const auto descriptor = ScopedDescriptor::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (! descriptor.isValid() || ::fstat (descriptor.get(), &info) != 0)
        return refused (Text::Refusal::unreadable);

    if (! isPreset (info))
        return refusalFor (info);

    // The file may still grow while it is read; the cap holds for what is read.
    juce::MemoryOutputStream bytes (static_cast<size_t> (info.st_size));
    char chunk[16384];

    for (;;)
    {
        const auto count = ::read (descriptor.get(), chunk, sizeof (chunk));

        if (count == 0)
            break;

        if (count < 0)
        {
            if (errno == EINTR)
                continue;

            return refused (Text::Refusal::unreadable);
        }

        if (static_cast<juce::int64> (bytes.getDataSize()) + count > maxBytes)
            return refused (Text::Refusal::tooLarge);

        bytes.write (chunk, static_cast<size_t> (count));
    }

    return { Text::Refusal::none, bytes.toString() };
}

juce::StringArray namesIn (const juce::File& folder)
{
    auto folderDescriptor = ScopedDescriptor::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    const std::unique_ptr<DIR, ClosesDirectory> directory (folderDescriptor.isValid() ? ::fdopendir (folderDescriptor.get()) : nullptr);
    if (directory == nullptr)
        return {};

    folderDescriptor.release(); // closedir closes it

    const auto extensionLength = static_cast<size_t> (presetExtension.getNumBytesAsUTF8());
    std::vector<Candidate> candidates;

    while (const auto* entry = ::readdir (directory.get()))
    {
        const auto length = std::strlen (entry->d_name);

        if (length < extensionLength || std::memcmp (entry->d_name + length - extensionLength, presetExtension.toRawUTF8(), extensionLength) != 0)
            continue;

        const auto fileName = fromStrictUtf8 (entry->d_name, length);
        if (! fileName.has_value() || ! mayBePreset (*entry))
            continue;

        if (auto name = presetNameOfFileName (*fileName); isSafePresetName (name))
            candidates.push_back ({ std::string (entry->d_name, length), std::move (name) });
    }

    markPresets (::dirfd (directory.get()), candidates);

    juce::StringArray names;
    for (const auto& candidate : candidates)
        if (candidate.isPreset)
            names.add (candidate.name);

    return names;
}
}
