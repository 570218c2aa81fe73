#include "PresetManager.h"

#include "JsonText.h"
#include "state/LegalParameterValues.h"
#include "PresetFiles.h"
#include "PresetNames.h"
#include "state/RestoredParameterTree.h"
#include "SafeFileWriter.h"
#include "common/OutsideJson.h"

#include <cmath>
#include <optional>

namespace
{
const juce::String defaultPresetName { "Default" };
const juce::String documentVersion { "1.0.0" };
const juce::String customStateTag { "CustomState" };

void log (const juce::String& line)
{
    juce::Logger::writeToLog ("[PresetManager] " + line);
}

bool acceptsPresetName (const juce::String& name)
{
    if (isSafePresetName (name))
        return true;

    log ("Invalid preset name: " + name);
    return false;
}

// The current name that a name from outside the operations (a restored state, a file's base
// name) gives: a name the operations refuse is taken as no name, so that the next saved
// state carries one back that they accept.
juce::String acceptedNameOrDefault (const juce::String& name)
{
    return acceptsPresetName (name) ? name : defaultPresetName;
}

// The file's text, or nothing (with a log line saying why) when it is not read.
std::optional<juce::String> readPresetText (const juce::File& file)
{
    const auto read = PresetFiles::read (file);
    const auto& path = file.getFullPathName();

    switch (read.refusal)
    {
        case PresetFiles::Text::Refusal::none:
            return read.text;
        case PresetFiles::Text::Refusal::notARegularFile:
            log ("Not a regular file: " + path);
            break;
        case PresetFiles::Text::Refusal::tooLarge:
            log ("File too large: " + path);
            break;
        case PresetFiles::Text::Refusal::unreadable:
            log ("Cannot read file: " + path);
            break;
    }

    return std::nullopt;
}

// A preset document or a custom state, as a void value when the text is not JSON or is
// beyond the reader's limits (a preset document is two levels deep and holds a dozen values).
juce::var parseOutsideJson (const juce::String& text)
{
    return tarsel::readOutsideJson (text, PresetFiles::documentLimits).value_or (juce::var());
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// A preset document: the parameters object, then "customState" when given, the format
// version, the plug-in's name and, for factory files, the factory flag.
juce::var makePresetDocument (std::unique_ptr<juce::DynamicObject> parameters, const juce::var* customState,
                              const juce::String& pluginName, bool isFactory)
{
    auto document = std::make_unique<juce::DynamicObject>();
    document->setProperty ("parameters", parameters.release());
    if (customState != nullptr)
        document->setProperty ("customState", *customState);
    document->setProperty ("version", documentVersion);
    document->setProperty ("plugin", pluginName);
    if (isFactory)
        document->setProperty ("factory", true);
    return document.release();
}
}

VelmarinPresetManager::VelmarinPresetManager (juce::AudioProcessorValueTreeState& tree, const juce::String& name)
    : valueTreeState (tree), pluginName (name)
{
    getFactoryFolder().createDirectory();
    getUserFolder().createDirectory();
}

VelmarinPresetManager::~VelmarinPresetManager() = default;

juce::File VelmarinPresetManager::getPresetsRoot() const
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library")
        .getChildFile (pluginName)
        .getChildFile ("Presets");
}

juce::File VelmarinPresetManager::getFactoryFolder() const { return getPresetsRoot().getChildFile ("Factory"); }
juce::File VelmarinPresetManager::getUserFolder() const { return getPresetsRoot().getChildFile ("User"); }

juce::String VelmarinPresetManager::getCurrentPresetName() const
{
    return currentPresetName.get();
}

//==============================================================================
void VelmarinPresetManager::initialiseFactoryPresets (const std::vector<FactoryPreset>& presets)
{
    const auto folder = getFactoryFolder();
    folder.createDirectory();

    for (const auto& preset : presets)
    {
        auto parameters = std::make_unique<juce::DynamicObject>();
        for (const auto& [id, value] : preset.parameters)
            parameters->setProperty (id, static_cast<double> (value));

        const auto* customState = preset.customState.isVoid() ? nullptr : &preset.customState;
        const auto document = makePresetDocument (std::move (parameters), customState, pluginName, true);
        const auto file = presetFileIn (folder, preset.name);
        const auto text = JsonText::toSingleLine (document);

        // Every new instance comes here, and rewrites a file that lacks its text (after a
        // power cut as after a user's edit): so a file that holds it is left alone, and a
        // write waits for no disk sync.
        if (! fileHoldsExactly (file, text))
            replaceFileWithText (file, text, Durability::untilNextStart, Keeping::nothing);
    }

    log ("Factory presets initialized: " + juce::String (presets.size()));
}

juce::var VelmarinPresetManager::createPresetJson() const
{
    auto parameters = std::make_unique<juce::DynamicObject>();
    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters->setProperty (ranged->getParameterID(), static_cast<double> (ranged->getValue()));

    const auto customState = customStateGetter ? customStateGetter() : juce::var();
    return makePresetDocument (std::move (parameters), customStateGetter ? &customState : nullptr, pluginName, false);
}

bool VelmarinPresetManager::applyPresetJson (const juce::var& json)
{
    auto* document = json.getDynamicObject();
    if (document == nullptr)
        return false;

    if (auto* parameters = document->getProperty ("parameters").getDynamicObject())
        for (const auto& member : parameters->getProperties())
            if (auto* parameter = valueTreeState.getParameter (member.name.toString()))
                if (const auto value = static_cast<double> (member.value); isNumber (member.value) && std::isfinite (value))
                    parameter->setValueNotifyingHost (legalNormalisedValue (*parameter, static_cast<float> (juce::jlimit (0.0, 1.0, value))));

    if (customStateSetter && document->hasProperty ("customState"))
        customStateSetter (document->getProperty ("customState"));

    return true;
}

//==============================================================================
bool VelmarinPresetManager::isFactoryPreset (const juce::String& name) const
{
    return isSafePresetName (name) && PresetFiles::isPreset (presetFileIn (getFactoryFolder(), name));
}

bool VelmarinPresetManager::savePreset (const juce::String& name)
{
    if (name.isEmpty() || ! acceptsPresetName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot overwrite factory preset: " + name);
        return false;
    }

    // A preset that loading would refuse is not kept in place of one that loads. Only a
    // custom state can make one, so without it the document is not read again.
    const auto text = JsonText::toSingleLine (createPresetJson());
    if (customStateGetter && ! PresetFiles::isReadableDocument (text))
    {
        log ("Preset not saved, loading would refuse it: " + name);
        return false;
    }

    const auto replacement = replaceFileWithText (presetFileIn (getUserFolder(), name), text, Durability::survivesPowerCut, Keeping::whatTheUserSet);
    if (replacement == Replacement::failed)
        return false;

    // The new preset is in place and loads: the save is done, only its lasting through a
    // power cut is in doubt.
    if (replacement == Replacement::doneButFolderNotSynced)
        log ("Preset folder not synced after saving, a power cut may undo the save: " + name);

    currentPresetName.set (name);
    log ("Preset saved: " + name);
    return true;
}

bool VelmarinPresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty() || ! acceptsPresetName (name))
        return false;

    auto file = presetFileIn (getFactoryFolder(), name);
    if (! PresetFiles::isPreset (file))
        file = presetFileIn (getUserFolder(), name);

    if (! PresetFiles::isPreset (file))
    {
        log ("Preset not found: " + name);
        return false;
    }

    const auto text = readPresetText (file);
    if (! text.has_value() || ! applyPresetJson (parseOutsideJson (*text)))
        return false;

    currentPresetName.set (name);
    log ("Preset loaded: " + name);
    return true;
}

bool VelmarinPresetManager::loadPresetFromFile (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (! file.existsAsFile())
    {
        log ("File not found: " + path);
        return false;
    }

    const auto text = readPresetText (file);
    if (! text.has_value())
        return false;

    if (! applyPresetJson (parseOutsideJson (*text)))
    {
        log ("Failed to parse preset file: " + path);
        return false;
    }

    // The file's base name becomes the current name. Earlier versions saved names that are
    // refused now (non-characters, lone surrogates): their files still apply their settings.
    currentPresetName.set (acceptedNameOrDefault (file.getFileNameWithoutExtension()));
    log ("Preset loaded from file: " + path);
    return true;
}

bool VelmarinPresetManager::deletePreset (const juce::String& name)
{
    if (name.isEmpty() || ! acceptsPresetName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot delete factory preset: " + name);
        return false;
    }

    const auto file = presetFileIn (getUserFolder(), name);
    if (! PresetFiles::isPreset (file) || ! file.deleteFile())
        return false;

    if (currentPresetName.get() == name)
        currentPresetName.set (defaultPresetName);

    return true;
}

//==============================================================================
juce::StringArray VelmarinPresetManager::getAllPresets() const
{
    return mergeAndSortPresetNames (PresetFiles::namesIn (getFactoryFolder()), PresetFiles::namesIn (getUserFolder()));
}

juce::String VelmarinPresetManager::getNextPresetName() const { return stepThroughPresets (1); }
juce::String VelmarinPresetManager::getPreviousPresetName() const { return stepThroughPresets (-1); }

juce::String VelmarinPresetManager::stepThroughPresets (int offset) const
{
    const auto names = getAllPresets();
    auto current = currentPresetName.get();

    if (names.isEmpty())
        return current;

    const auto index = names.indexOf (current);
    if (index < 0)
        return names[0];

    return names[(index + offset + names.size()) % names.size()];
}

//==============================================================================
std::unique_ptr<juce::XmlElement> VelmarinPresetManager::createStateXml()
{
    const auto state = valueTreeState.copyState();
    auto xml = state.createXml();
    if (xml == nullptr)
        return nullptr;

    if (customStateGetter)
    {
        const auto custom = customStateGetter();
        if (! custom.isVoid())
        {
            // The getter's state is the current one: one that a restore brought is not
            // written beside it, where the next restore would take it first and where the
            // two could pass the reader's bound together.
            while (auto* restored = xml->getChildByName (customStateTag))
                xml->removeChildElement (restored, true);

            // Beyond what the reader takes, it is left out rather than make the whole
            // state one that the next restore refuses.
            const auto data = juce::JSON::toString (custom, false, 15);
            if (! SavedStateFields::customStateFitsInASavedState (data))
                log ("Custom state too large to save: " + juce::String (data.getNumBytesAsUTF8()) + " bytes");
            else if (! PresetFiles::isReadableDocument (data))
                log ("Custom state not saved: a restore would refuse its JSON");
            else
                xml->createNewChildElement (customStateTag)->setAttribute ("data", data);
        }
    }

    xml->setAttribute ("currentPreset", currentPresetName.get());
    return xml;
}

void VelmarinPresetManager::restoreStateFromXml (const juce::XmlElement& xml)
{
    // Read from its text, so that an element meets the same rules as a host's state.
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    if (const auto fields = SavedStateFields::read (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        restoreState (*fields);
}

void VelmarinPresetManager::restoreState (const SavedStateFields& fields)
{
    if (fields.rootTag.equalsIgnoreCase (valueTreeState.state.getType().toString()))
        valueTreeState.replaceState (makeRestoredParameterTree (fields, valueTreeState));

    // The custom state is outside text too.
    if (customStateSetter)
        if (const auto& data = fields.customStateData; data.has_value() && data->isNotEmpty())
            customStateSetter (parseOutsideJson (*data));

    // An empty name is kept, as the page shows it.
    const auto name = fields.presetName.value_or (defaultPresetName);
    currentPresetName.set (name.isEmpty() ? name : acceptedNameOrDefault (name));
}
