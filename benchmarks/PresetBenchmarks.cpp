// Costs of the preset library on the message thread and of the host's state calls. Where a
// change made a path safer, the path as it was before is kept below (namespace asBefore) and
// measured beside it in the same run, so that each figure has its ratio.
#include "presets/JsonText.h"
#include "PluginProcessor.h"
#include "presets/PresetNames.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace asBefore
{
// The write of a preset file before it was synced: through JUCE's temporary file and output
// stream, renamed over the target without a sync of the file or of the folder.
bool replaceFileWithText (const juce::File& target, const juce::String& text)
{
    const auto beside = target.getParentDirectory().getNonexistentChildFile (".save-" + juce::String::toHexString (juce::Random().nextInt()), ".tmp", false);
    juce::TemporaryFile temporary (target, beside);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk() || ! stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

// The factory files as every instance wrote them before: each one written again.
void initialiseFactoryPresets (const juce::File& folder, const std::vector<FactoryPreset>& presets)
{
    folder.createDirectory();

    for (const auto& preset : presets)
    {
        auto parameters = std::make_unique<juce::DynamicObject>();
        for (const auto& [id, value] : preset.parameters)
            parameters->setProperty (id, static_cast<double> (value));

        auto document = std::make_unique<juce::DynamicObject>();
        document->setProperty ("parameters", parameters.release());
        document->setProperty ("version", "1.0.0");
        document->setProperty ("plugin", "Tarsel");
        document->setProperty ("factory", true);
        replaceFileWithText (presetFileIn (folder, preset.name), JsonText::toSingleLine (juce::var (document.release())));
    }

    juce::Logger::writeToLog ("[PresetManager] Factory presets initialized: " + juce::String (presets.size()));
}

// The list before it asked each file's size: a regular file counted whatever its size.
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

bool isRegularEntry (int folderDescriptor, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return true;

    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;

    struct stat info = {};
    return ::fstatat (folderDescriptor, entry.d_name, &info, 0) == 0 && S_ISREG (info.st_mode);
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    auto* const directory = ::opendir (folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return names;

    const auto extensionLength = static_cast<size_t> (presetExtension.getNumBytesAsUTF8());

    while (const auto* entry = ::readdir (directory))
    {
        const auto length = std::strlen (entry->d_name);

        if (length < extensionLength || std::memcmp (entry->d_name + length - extensionLength, presetExtension.toRawUTF8(), extensionLength) != 0)
            continue;

        const auto fileName = fromStrictUtf8 (entry->d_name, length);
        if (! fileName.has_value())
            continue;

        const auto name = presetNameOfFileName (*fileName);

        if (isSafePresetName (name) && isRegularEntry (::dirfd (directory), *entry))
            names.add (name);
    }

    ::closedir (directory);
    return names;
}

juce::StringArray getAllPresets (const VelmarinPresetManager& presets)
{
    auto names = namesIn (presets.getFactoryFolder());

    std::set<juce::String> listed (names.begin(), names.end());
    for (const auto& name : namesIn (presets.getUserFolder()))
        if (listed.insert (name).second)
            names.add (name);

    names.sort (true);
    return names;
}
}

namespace
{
enum Code
{
    before,
    now
};

void labelCode (benchmark::State& state, const std::string& detail = {})
{
    state.SetLabel ((state.range (0) == before ? "before" : "now") + detail);
}

// Listing must stay n log n: the time per preset at 10,000 presets should be close to the
// time per preset at 500.
void GetAllPresets (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto userFolder = presets.getUserFolder();
    userFolder.deleteRecursively();
    userFolder.createDirectory();

    const auto document = presets.createPresetJson();
    for (int i = 0; i < state.range (1); ++i)
        userFolder.getChildFile ("User preset " + juce::String (i) + ".json").replaceWithText (juce::JSON::toString (document, true));

    for (auto _ : state)
        benchmark::DoNotOptimize (state.range (0) == before ? asBefore::getAllPresets (presets) : presets.getAllPresets());

    const auto listed = presets.getAllPresets().size();
    state.counters["per preset"] = benchmark::Counter (static_cast<double> (listed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    labelCode (state, ", " + std::to_string (listed) + " presets");
    userFolder.deleteRecursively();
    userFolder.createDirectory();
}

// What an instantiation does to the factory folder, with the code the run's argument names.
void writeFactoryFiles (const benchmark::State& state, VelmarinPresetManager& presets, const std::vector<FactoryPreset>& factoryPresets)
{
    if (state.range (0) == before)
        asBefore::initialiseFactoryPresets (presets.getFactoryFolder(), factoryPresets);
    else
        presets.initialiseFactoryPresets (factoryPresets);
}

// A new instance with the factory files already on disk, as at every instantiation but the
// first: the whole constructor, and the factory-file step of it as the code is and as it was.
void Instantiation (benchmark::State& state)
{
    for (auto _ : state)
        TarselAudioProcessor processor;
}

void FactoryFilesOfAnInstance (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto factoryPresets = makeFactoryPresets();

    for (auto _ : state)
        writeFactoryFiles (state, presets, factoryPresets);

    labelCode (state);
}

// The first instance, or the first after an update changed a factory preset: every file is
// written, and now synced.
void FactoryFilesAllWritten (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto factoryPresets = makeFactoryPresets();

    for (auto _ : state)
    {
        state.PauseTiming();
        for (const auto& preset : factoryPresets)
            presetFileIn (presets.getFactoryFolder(), preset.name).deleteFile();
        state.ResumeTiming();

        writeFactoryFiles (state, presets, factoryPresets);
    }

    labelCode (state);
}

// A user preset saved over its previous file, as the page's save does.
void SaveUserPreset (benchmark::State& state)
{
    TarselAudioProcessor processor;
    auto& presets = processor.presetManager;
    const auto file = presetFileIn (presets.getUserFolder(), "Saved");

    for (auto _ : state)
        if (state.range (0) == before)
            benchmark::DoNotOptimize (asBefore::replaceFileWithText (file, JsonText::toSingleLine (presets.createPresetJson())));
        else
            benchmark::DoNotOptimize (presets.savePreset ("Saved"));

    labelCode (state);
}

void LoadPreset (benchmark::State& state)
{
    TarselAudioProcessor processor;
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.presetManager.loadPreset ("Gentle Glue"));
}

void SaveAndRestoreState (benchmark::State& state)
{
    TarselAudioProcessor processor;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        processor.getStateInformation (block);
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
}
}

BENCHMARK (GetAllPresets)->ArgsProduct ({ { before, now }, { 0, 500, 10000 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (Instantiation)->Unit (benchmark::kMicrosecond);
BENCHMARK (FactoryFilesOfAnInstance)->Arg (before)->Arg (now)->Unit (benchmark::kMicrosecond);
BENCHMARK (FactoryFilesAllWritten)->Arg (before)->Arg (now)->Unit (benchmark::kMicrosecond);
BENCHMARK (SaveUserPreset)->Arg (before)->Arg (now)->Unit (benchmark::kMicrosecond);
BENCHMARK (LoadPreset)->Unit (benchmark::kMicrosecond);
BENCHMARK (SaveAndRestoreState)->Unit (benchmark::kMicrosecond);
