// Test double of the plug-in's native side, injected before any page script.
//
// It speaks JUCE's front-end protocol as the editor does: it defines
// window.__JUCE__ with postMessage, the initialisation data and a backend, takes
// the page's JSON messages, and answers by calling
// window.__JUCE__.backend.emitByBackend(eventId, jsonText), always later than the
// message, as an evaluated script would be. The relays behave like JUCE's web
// parameter attachments on single-precision parameters; the ten native functions
// answer from a small in-memory preset library.
//
// installNativeDouble runs inside the browser, so it must not use anything from
// this file's scope. Tests steer it through window.nativeDouble.

export function installNativeDouble(config = {}) {
    const f = Math.fround;

    const FUNCTION_NAMES = [
        "savePreset", "savePresetWithDialog", "loadPreset", "getPresetList", "getCurrentPreset",
        "selectNextPreset", "selectPreviousPreset", "deletePreset", "isFactoryPreset", "loadPresetFromFile",
    ];

    // Parameter layout as the processor declares it.
    const SLIDERS = [
        { id: "threshold", name: "Threshold", label: "dB", start: -60, end: 0, interval: 0.1, def: -20 },
        { id: "ratio", name: "Ratio", label: ":1", start: 1, end: 20, interval: 0.1, def: 2 },
        { id: "attack_time", name: "Attack", label: "ms", start: 0.1, end: 100, interval: 0.1, def: 10 },
        { id: "release_time", name: "Release", label: "ms", start: 10, end: 1000, interval: 1, def: 100 },
        { id: "knee", name: "Knee", label: "dB", start: 0, end: 20, interval: 0.1, def: 6 },
        { id: "output_gain", name: "Output Gain", label: "dB", start: -12, end: 24, interval: 0.1, def: 0 },
    ];

    const FACTORY = {
        "Gentle Glue": { threshold: 0.8, ratio: 0.05263, attack_time: 0.2993, release_time: 0.29293, knee: 0.6, output_gain: 0.33333, auto_gain: 1 },
        "Vocal Smooth": { threshold: 0.7, ratio: 0.10526, attack_time: 0.14915, release_time: 0.19192, knee: 0.4, output_gain: 0.33333, auto_gain: 1 },
        "Drum Punch": { threshold: 0.75, ratio: 0.15789, attack_time: 0.00901, release_time: 0.0404, knee: 0.2, output_gain: 0.33333, auto_gain: 1 },
        "Bass Control": { threshold: 0.66667, ratio: 0.15789, attack_time: 0.04905, release_time: 0.14141, knee: 0.3, output_gain: 0.33333, auto_gain: 1 },
        "Mastering Touch": { threshold: 0.83333, ratio: 0.02632, attack_time: 0.1992, release_time: 0.39394, knee: 0.5, output_gain: 0.33333, auto_gain: 1 },
        "Aggressive Smash": { threshold: 0.5, ratio: 0.47368, attack_time: 0.004, release_time: 0.07071, knee: 0.1, output_gain: 0.33333, auto_gain: 1 },
        "Natural Dynamics": { threshold: 0.73333, ratio: 0.07895, attack_time: 0.24925, release_time: 0.24242, knee: 0.7, output_gain: 0.33333, auto_gain: 1 },
        "Parallel Crush": { threshold: 0.33333, ratio: 1, attack_time: 0, release_time: 0.05051, knee: 0, output_gain: 0.66667, auto_gain: 0 },
    };

    // ---- single-precision parameters, as JUCE's AudioParameterFloat / AudioParameterBool

    class FloatParameter {
        constructor(layout, index) {
            this.layout = layout;
            this.index = index;
            this.start = f(layout.start);
            this.end = f(layout.end);
            this.interval = f(layout.interval);
            this.value = this.snap(f(layout.def));
        }
        snap(v) {
            const steps = Math.floor(f(f(f(v - this.start) / this.interval) + 0.5));
            const snapped = f(this.start + f(this.interval * steps));
            return Math.min(this.end, Math.max(this.start, snapped));
        }
        toNormalised(real) {
            return Math.min(1, Math.max(0, f(f(this.snap(f(real)) - this.start) / f(this.end - this.start))));
        }
        fromNormalised(n) {
            const clamped = f(Math.min(1, Math.max(0, n)));
            return this.snap(f(this.start + f(f(this.end - this.start) * clamped)));
        }
        getValue() { return this.toNormalised(this.value); }
        setValue(n) { this.value = this.fromNormalised(n); }
        report() { return { eventType: "valueChanged", value: this.value }; }
        properties() {
            return {
                eventType: "propertiesChanged", start: this.start, end: this.end, skew: 1,
                name: this.layout.name, label: this.layout.label, numSteps: 2147483647,
                interval: this.interval, parameterIndex: this.index,
            };
        }
        // A value the page sets is a real value; only a change reaches the parameter.
        fromPage(payload) {
            const n = this.toNormalised(payload.value);
            if (this.getValue() === n)
                return false;
            this.setValue(n);
            return true;
        }
    }

    class BoolParameter {
        constructor(index) { this.index = index; this.value = 0; }
        getValue() { return this.value; }
        setValue(n) { this.value = n >= 0.5 ? 1 : 0; }
        report() { return { eventType: "valueChanged", value: this.value >= 0.5 }; }
        properties() { return { eventType: "propertiesChanged", name: "Auto Gain", parameterIndex: this.index }; }
        fromPage(payload) {
            const n = payload.value ? 1 : 0;
            if (this.getValue() === n)
                return false;
            this.setValue(n);
            return true;
        }
    }

    const parameters = {};
    const relayEvents = {};
    SLIDERS.forEach((layout, i) => {
        parameters[layout.id] = new FloatParameter(layout, i);
        relayEvents["__juce__slider" + layout.id] = layout.id;
    });
    parameters.auto_gain = new BoolParameter(6);
    relayEvents.__juce__toggleauto_gain = "auto_gain";

    // ---- the backend object, as JUCE's front-end library expects it

    class Backend {
        constructor() { this.listeners = new Map(); this.nextId = 0; }
        addEventListener(eventId, fn) {
            if (!this.listeners.has(eventId))
                this.listeners.set(eventId, new Map());
            const id = this.nextId++;
            this.listeners.get(eventId).set(id, fn);
            return [eventId, id];
        }
        removeEventListener([eventId, id]) {
            if (this.listeners.has(eventId))
                this.listeners.get(eventId).delete(id);
        }
        emitEvent(eventId, object) {
            window.__JUCE__.postMessage(JSON.stringify({ eventId, payload: object }));
        }
        emitByBackend(eventId, object) {
            const payload = JSON.parse(object);
            if (this.listeners.has(eventId))
                for (const fn of this.listeners.get(eventId).values())
                    fn(payload);
        }
    }

    const double = {
        posted: [],            // every message the page sent, parsed
        held: [],              // relay reports kept back while holdReports is set
        holdReports: false,
        relaysSilent: Boolean(config.relaysSilent),
        functionsSilent: Boolean(config.functionsSilent),
        factory: config.emptyLibrary ? {} : { ...FACTORY },
        user: { ...(config.userPresets || {}) },
        files: { ...(config.files || {}) },   // files outside the preset folders, for the load dialog
        current: config.currentPreset !== undefined ? config.currentPreset : "Default",
        overrides: {},         // name -> { answer } or { never: true }
        pendingDialog: null,
        parameters,
    };

    // Later than the message, like a script the native side evaluates.
    let inFlight = 0;
    const send = (eventId, payload) => {
        inFlight++;
        setTimeout(() => {
            inFlight--;
            window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
        }, 0);
    };
    // True when nothing sent is still on its way; the page's reactions to an answer
    // run in the same task, so their own messages would already count.
    double.idle = () => inFlight === 0;

    const reportParameter = (id) => {
        const eventId = id === "auto_gain" ? "__juce__toggleauto_gain" : "__juce__slider" + id;
        if (double.holdReports)
            double.held.push([eventId, parameters[id].report()]);
        else
            send(eventId, parameters[id].report());
    };

    double.releaseReports = () => {
        const held = double.held.splice(0);
        for (const [eventId, payload] of held)
            send(eventId, payload);
    };

    // A change made elsewhere (host automation, a preset load) reaches the page as a report.
    double.setNormalised = (id, n) => {
        parameters[id].setValue(n);
        reportParameter(id);
    };
    double.realValue = (id) => parameters[id].value;
    double.normalised = (id) => parameters[id].getValue();

    const sortedNames = () => {
        const names = Object.keys(double.factory);
        for (const name of Object.keys(double.user))
            if (!names.includes(name))
                names.push(name);
        return names.sort((a, b) => {
            const x = a.toUpperCase(), y = b.toUpperCase();
            return x < y ? -1 : x > y ? 1 : 0;
        });
    };

    const applyPreset = (values) => {
        for (const [id, n] of Object.entries(values))
            if (parameters[id])
                double.setNormalised(id, n);
    };

    const snapshot = () => {
        const values = {};
        for (const id of Object.keys(parameters))
            values[id] = parameters[id].getValue();
        return values;
    };

    const neighbour = (direction) => {
        const list = sortedNames();
        if (list.length === 0)
            return double.current;
        const i = list.indexOf(double.current);
        if (i < 0)
            return list[0];
        return list[(i + direction + list.length) % list.length];
    };

    const baseName = (path) => {
        const s = path.lastIndexOf("/") + 1;
        const d = path.lastIndexOf(".");
        return d > s ? path.substring(s, d) : path.substring(s);
    };

    const savePreset = (name) => {
        if (name === "" || name in double.factory)
            return false;
        double.user[name] = snapshot();
        double.current = name;
        return true;
    };

    const nameArgument = (args) => (args[0] === null || args[0] === undefined ? "" : String(args[0]));

    const nameFunction = (operation) => (args) => (args.length === 0 ? false : operation(nameArgument(args)));

    const immediate = {
        savePreset: nameFunction(savePreset),
        loadPreset: nameFunction((name) => {
            const values = double.factory[name] || double.user[name];
            if (!values)
                return false;
            applyPreset(values);
            double.current = name;
            return true;
        }),
        deletePreset: nameFunction((name) => {
            if (name in double.factory || !(name in double.user))
                return false;
            delete double.user[name];
            return true;
        }),
        isFactoryPreset: nameFunction((name) => name in double.factory),
        getPresetList: () => sortedNames(),
        getCurrentPreset: () => double.current,
        selectNextPreset: () => neighbour(1),
        selectPreviousPreset: () => neighbour(-1),
    };

    const dialogs = {
        savePresetWithDialog: (path) => {
            const name = baseName(path);
            return savePreset(name) ? name : null;
        },
        loadPresetFromFile: (path) => {
            const values = double.files[path];
            if (!values)
                return null;
            applyPreset(values);
            double.current = baseName(path);
            return double.current;
        },
    };

    const complete = (resultId, result) => send("__juce__complete", { promiseId: resultId, result });

    // The dialog stays open until a test closes it: closeDialog(path) chooses a file,
    // closeDialog(null) cancels. A newer request answers the one it replaces as failed.
    double.closeDialog = (path) => {
        const dialog = double.pendingDialog;
        double.pendingDialog = null;
        const name = path === null ? null : dialogs[dialog.kind](path);
        complete(dialog.resultId, { success: name !== null, name: name === null ? "" : name });
    };

    const invoke = ({ name, params, resultId }) => {
        if (!FUNCTION_NAMES.includes(name) || double.functionsSilent)
            return;
        const override = double.overrides[name];
        if (override) {
            if (!override.never)
                complete(resultId, override.answer);
            return;
        }
        if (name in dialogs) {
            if (double.pendingDialog)
                complete(double.pendingDialog.resultId, { success: false, name: "" });
            double.pendingDialog = { kind: name, resultId };
            return;
        }
        complete(resultId, immediate[name](params));
    };

    const relayMessage = (id, payload) => {
        if (double.relaysSilent)
            return;
        if (payload.eventType === "requestInitialUpdate") {
            const eventId = id === "auto_gain" ? "__juce__toggleauto_gain" : "__juce__slider" + id;
            send(eventId, parameters[id].properties());
            send(eventId, parameters[id].report());
        } else if (payload.eventType === "valueChanged") {
            if (parameters[id].fromPage(payload))
                reportParameter(id);
        }
    };

    window.__JUCE__ = {
        postMessage(text) {
            const message = JSON.parse(text);
            double.posted.push(message);
            if (message.eventId === "__juce__invoke")
                invoke(message.payload);
            else if (message.eventId in relayEvents)
                relayMessage(relayEvents[message.eventId], message.payload);
        },
        initialisationData: {
            __juce__platform: ["linux"],
            __juce__functions: FUNCTION_NAMES,
            __juce__registeredGlobalEventIds: [],
            __juce__sliders: SLIDERS.map((s) => s.id),
            __juce__toggles: ["auto_gain"],
            __juce__comboBoxes: [],
        },
        backend: new Backend(),
    };

    window.nativeDouble = double;
}
