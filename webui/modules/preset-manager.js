/*
 * Preset module of the Velmarin plug-in pages.
 *
 * PresetManager keeps the page's view of the preset library (the current name
 * and the list of names) and turns preset actions into calls of the editor's
 * native functions. Every failure comes back as a value; nothing is thrown to
 * the page. Preset names are only ever written as text, never as markup,
 * because they are file names that anyone can choose.
 */

const LOG_PREFIX = "[PresetManager] ";
const DEFAULT_PRESET = "Default";
const NATIVE_POLL_MS = 50;

// Bound in this order by initialize().
const NATIVE_FUNCTIONS = [
    "savePreset",
    "savePresetWithDialog",
    "loadPreset",
    "loadPresetFromFile",
    "getPresetList",
    "getCurrentPreset",
    "selectNextPreset",
    "selectPreviousPreset",
    "deletePreset",
    "isFactoryPreset",
];

const failedDialogResult = () => ({ success: false, name: "" });

const isSuccessfulDialogResult = (answer) =>
    answer !== null && typeof answer === "object" && answer.success === true;

const doNothing = () => {};

export class PresetManager {
    constructor(options = {}) {
        this.displayElement = options.displayElement || null;
        this.prevButton = options.prevButton || null;
        this.nextButton = options.nextButton || null;
        this.saveButton = options.saveButton || null;
        this.loadButton = options.loadButton || null;
        this.deleteButton = options.deleteButton || null;
        this.getNativeFunction = options.getNativeFunction || null;
        this.onPresetChanged = options.onPresetChanged || doNothing;
        this.onPresetListUpdated = options.onPresetListUpdated || doNothing;

        this.currentPreset = DEFAULT_PRESET;
        this.presetList = [];
        this.isInitialized = false;
        // Filled by initialize(); until then every operation fails with a logged error.
        this.native = {};
    }

    async initialize() {
        if (this.isInitialized)
            return;

        await this._waitForNative();

        if (!this.getNativeFunction) {
            console.error(LOG_PREFIX + "getNativeFunction not provided - native functions unavailable");
            return;
        }

        for (const name of NATIVE_FUNCTIONS)
            this.native[name] = this.getNativeFunction(name);

        this._wireButtons();
        await this.refresh();
        this.isInitialized = true;
    }

    async refresh() {
        try {
            const current = await this.native.getCurrentPreset();
            this.currentPreset = current ? current : DEFAULT_PRESET;
            const list = await this.native.getPresetList();
            this.presetList = list ? list : [];
            this._updateDisplay();
            this.onPresetListUpdated(this.presetList);
        } catch (error) {
            console.error(LOG_PREFIX + "Refresh failed:", error);
        }
    }

    async loadPreset(name) {
        try {
            const answer = await this.native.loadPreset(name);
            if (answer === true) {
                this.currentPreset = name;
                this._updateDisplay();
                this.onPresetChanged(name);
            }
            return answer;
        } catch (error) {
            console.error(LOG_PREFIX + "Load failed:", error);
            return false;
        }
    }

    selectNext() {
        return this._step("selectNextPreset", "selectNext failed:");
    }

    selectPrevious() {
        return this._step("selectPreviousPreset", "selectPrevious failed:");
    }

    async savePreset(name) {
        const trimmed = (name === undefined || name === null ? "" : String(name)).trim();
        if (trimmed === "") {
            console.warn(LOG_PREFIX + "Empty preset name");
            return false;
        }

        try {
            const answer = await this.native.savePreset(trimmed);
            if (answer === true) {
                this.currentPreset = trimmed;
                await this.refresh();
                this.onPresetChanged(this.currentPreset);
            }
            return answer;
        } catch (error) {
            console.error(LOG_PREFIX + "Save failed:", error);
            return false;
        }
    }

    saveWithDialog() {
        return this._runDialog("savePresetWithDialog", "saveWithDialog failed:", (answer) => answer.name);
    }

    loadFromFile() {
        // A file picked from anywhere may have no usable base name; the refresh that
        // follows replaces this stand-in with the native side's own name.
        return this._runDialog("loadPresetFromFile", "loadFromFile failed:",
                               (answer) => answer.name || "Loaded Preset");
    }

    async deletePreset(name) {
        try {
            if (await this.native.isFactoryPreset(name) === true) {
                console.warn(LOG_PREFIX + "Cannot delete factory presets");
                return false;
            }
            const answer = await this.native.deletePreset(name);
            if (answer === true)
                await this.refresh();
            return answer;
        } catch (error) {
            console.error(LOG_PREFIX + "Delete failed:", error);
            return false;
        }
    }

    async isFactoryPreset(name) {
        try {
            return await this.native.isFactoryPreset(name);
        } catch (error) {
            console.error(LOG_PREFIX + "isFactoryPreset failed:", error);
            return false;
        }
    }

    promptDelete() {
        if (window.confirm('Delete preset "' + this.currentPreset + '"?'))
            this.deletePreset(this.currentPreset);
    }

    getCurrentPreset() {
        return this.currentPreset;
    }

    getPresetList() {
        return [...this.presetList];
    }

    async _step(nativeName, failureText) {
        try {
            const name = await this.native[nativeName]();
            if (typeof name === "string" && name !== "")
                return await this.loadPreset(name);
            return false;
        } catch (error) {
            console.error(LOG_PREFIX + failureText, error);
            return false;
        }
    }

    async _runDialog(nativeName, failureText, shownName) {
        try {
            const answer = await this.native[nativeName]();
            if (!isSuccessfulDialogResult(answer))
                return failedDialogResult();

            this.currentPreset = shownName(answer);
            this._updateDisplay();
            await this.refresh();
            this.onPresetChanged(this.currentPreset);
            return answer;
        } catch (error) {
            console.error(LOG_PREFIX + failureText, error);
            return failedDialogResult();
        }
    }

    _waitForNative() {
        return new Promise((resolve) => {
            const check = () => {
                if (typeof window !== "undefined" && window.__JUCE__ && window.__JUCE__.backend)
                    resolve();
                else
                    setTimeout(check, NATIVE_POLL_MS);
            };
            check();
        });
    }

    _wireButtons() {
        const wiring = [
            [this.prevButton, () => this.selectPrevious()],
            [this.nextButton, () => this.selectNext()],
            [this.saveButton, () => this.saveWithDialog()],
            [this.loadButton, () => this.loadFromFile()],
            [this.deleteButton, () => this.promptDelete()],
        ];
        for (const [button, action] of wiring) {
            if (button)
                button.addEventListener("click", action);
        }
    }

    _updateDisplay() {
        if (this.displayElement)
            this.displayElement.textContent = this.currentPreset;
    }
}

function makeElement(tag, className, text, tooltip) {
    const element = document.createElement(tag);
    element.className = className;
    element.textContent = text;
    if (tooltip)
        element.title = tooltip;
    return element;
}

export function createPresetBar(containerId, options = {}) {
    const container = document.getElementById(containerId);
    if (!container) {
        console.error(LOG_PREFIX + "Container not found: " + containerId);
        return null;
    }

    const bar = makeElement("div", "preset-bar", "");
    bar.style.cssText = "display: flex; align-items: center; gap: 8px;";
    const prevButton = makeElement("button", "preset-prev", "<", "Previous preset");
    const nameDisplay = makeElement("span", "preset-name", DEFAULT_PRESET);
    nameDisplay.style.cssText = "min-width: 120px; text-align: center;";
    const nextButton = makeElement("button", "preset-next", ">", "Next preset");
    const loadButton = makeElement("button", "preset-load", "Load", "Load preset from file");
    const saveButton = makeElement("button", "preset-save", "Save", "Save preset");
    bar.append(prevButton, nameDisplay, nextButton, loadButton, saveButton);
    container.replaceChildren(bar);

    const manager = new PresetManager({
        displayElement: nameDisplay,
        prevButton,
        nextButton,
        loadButton,
        saveButton,
        ...options,
    });
    manager.initialize();
    return manager;
}

if (typeof window !== "undefined") {
    // Lets a page's classic (non-module) scripts use the module once it has been loaded.
    window.VelmarinPresetManager = PresetManager;
    window.createPresetBar = createPresetBar;
}
