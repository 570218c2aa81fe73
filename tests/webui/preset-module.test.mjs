// The preset module's own interface, driven from inside the page with JUCE's
// real front-end library and the native double behind it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { startBrowser, settle, invocations } from "./harness.mjs";

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

// Runs fn(PresetManager, createPresetBar, getNativeFunction, arg) in the page.
const withModule = (page, fn, arg) => page.evaluate(async ([source, a]) => {
    const { PresetManager, createPresetBar } = await import("/modules/preset-manager.js");
    const { getNativeFunction } = await import("/js/juce/index.js");
    // eslint-disable-next-line no-new-func
    return new Function("return " + source)()(PresetManager, createPresetBar, getNativeFunction, a);
}, [fn.toString(), arg]);

const consoleSince = (lines, start) => lines.slice(start).map((l) => `${l.type}: ${l.text}`);

test("the window globals are the module's exports", async () => {
    const { page } = await browser.open();
    const same = await withModule(page, (PresetManager, createPresetBar) =>
        window.VelmarinPresetManager === PresetManager && window.createPresetBar === createPresetBar);
    assert.equal(same, true);
    await page.close();
});

test("savePreset trims the name, refuses blank names and refreshes after a save", async () => {
    const { page, consoleLines } = await browser.open();
    const mark = consoleLines.length;
    const results = await withModule(page, async (PresetManager, _, getNativeFunction) => {
        const changed = [];
        const manager = new PresetManager({ getNativeFunction, onPresetChanged: (n) => changed.push(n) });
        await manager.initialize();
        return {
            blank: await manager.savePreset("   "),
            missing: await manager.savePreset(),
            saved: await manager.savePreset("  Night Bus  "),
            current: manager.getCurrentPreset(),
            listed: manager.getPresetList().includes("Night Bus"),
            factory: await manager.savePreset("Drum Punch"),
            changed,
        };
    });
    assert.deepEqual(results, { blank: false, missing: false, saved: true, current: "Night Bus", listed: true, factory: false, changed: ["Night Bus"] });
    assert.deepEqual(consoleSince(consoleLines, mark).filter((l) => l.includes("Empty")),
        ["warning: [PresetManager] Empty preset name", "warning: [PresetManager] Empty preset name"]);
    assert.deepEqual((await invocations(page, "savePreset")).map((c) => c.params), [["Night Bus"], ["Drum Punch"]]);
    await page.close();
});

test("deletePreset protects factory presets and refreshes after a delete", async () => {
    const { page, consoleLines } = await browser.open({ nativeConfig: { userPresets: { Mine: {} } } });
    const mark = consoleLines.length;
    const results = await withModule(page, async (PresetManager, _, getNativeFunction) => {
        const manager = new PresetManager({ getNativeFunction });
        await manager.initialize();
        const before = manager.getPresetList().length;
        return {
            factory: await manager.deletePreset("Drum Punch"),
            mine: await manager.deletePreset("Mine"),
            gone: await manager.deletePreset("Mine"),
            shrunk: before - manager.getPresetList().length,
            isFactory: [await manager.isFactoryPreset("Bass Control"), await manager.isFactoryPreset("Mine")],
        };
    });
    assert.deepEqual(results, { factory: false, mine: true, gone: false, shrunk: 1, isFactory: [true, false] });
    assert.deepEqual(consoleSince(consoleLines, mark), ["warning: [PresetManager] Cannot delete factory presets"]);
    assert.deepEqual((await invocations(page, "deletePreset")).map((c) => c.params), [["Mine"], ["Mine"]]);
    await page.close();
});

test("promptDelete asks before deleting the current preset", async () => {
    for (const accept of [true, false]) {
        const { page, dialogs } = await browser.open({ nativeConfig: { userPresets: { Mine: {} }, currentPreset: "Mine" } });
        dialogs.accept = accept;
        await withModule(page, async (PresetManager, _, getNativeFunction) => {
            const manager = new PresetManager({ getNativeFunction });
            await manager.initialize();
            manager.promptDelete();
        });
        await settle(page);
        assert.deepEqual(dialogs.seen, ['Delete preset "Mine"?']);
        assert.equal((await invocations(page, "deletePreset")).length, accept ? 1 : 0);
        await page.close();
    }
});

test("operations before initialize log their error and return their failure value", async () => {
    const { page, consoleLines } = await browser.open();
    const cases = [
        // operation, arguments, failure value, console error
        ["refresh", [], undefined, "[PresetManager] Refresh failed:"],
        ["loadPreset", ["Drum Punch"], false, "[PresetManager] Load failed:"],
        ["selectNext", [], false, "[PresetManager] selectNext failed:"],
        ["selectPrevious", [], false, "[PresetManager] selectPrevious failed:"],
        ["savePreset", ["Name"], false, "[PresetManager] Save failed:"],
        ["saveWithDialog", [], { success: false, name: "" }, "[PresetManager] saveWithDialog failed:"],
        ["loadFromFile", [], { success: false, name: "" }, "[PresetManager] loadFromFile failed:"],
        ["deletePreset", ["Mine"], false, "[PresetManager] Delete failed:"],
        ["isFactoryPreset", ["Mine"], false, "[PresetManager] isFactoryPreset failed:"],
    ];
    for (const [operation, args, failure, text] of cases) {
        const mark = consoleLines.length;
        const result = await withModule(page, async (PresetManager, _, __, [op, a]) => {
            const manager = new PresetManager({});
            const value = await manager[op](...a);
            return { value, current: manager.getCurrentPreset(), list: manager.getPresetList() };
        }, [operation, args]);
        assert.deepEqual(result, { value: failure, current: "Default", list: [] }, operation);
        const logged = consoleSince(consoleLines, mark);
        assert.equal(logged.length, 1, operation);
        // The error itself follows the fixed text as a second console argument.
        assert.ok(logged[0].startsWith(`error: ${text} TypeError`), logged[0]);
    }
    await page.close();
});

test("initialize without getNativeFunction binds nothing", async () => {
    const { page, consoleLines } = await browser.open();
    const mark = consoleLines.length;
    const result = await withModule(page, async (PresetManager) => {
        const next = document.createElement("button");
        let calls = 0;
        const manager = new PresetManager({ nextButton: next, onPresetListUpdated: () => calls++ });
        await manager.initialize();
        next.click();
        await new Promise((r) => setTimeout(r, 0));
        return { initialized: manager.isInitialized, calls };
    });
    assert.deepEqual(result, { initialized: false, calls: 0 });
    assert.deepEqual(consoleSince(consoleLines, mark), ["error: [PresetManager] getNativeFunction not provided - native functions unavailable"]);
    await page.close();
});

test("initialize waits for the native back end, checking every 50 ms", async () => {
    const { page } = await browser.open();
    const result = await withModule(page, async (PresetManager, _, getNativeFunction) => {
        const juce = window.__JUCE__;
        delete window.__JUCE__;
        const manager = new PresetManager({ getNativeFunction });
        const started = performance.now();
        const done = manager.initialize();
        await new Promise((r) => setTimeout(r, 120));
        const waited = !manager.isInitialized;
        window.__JUCE__ = juce;
        await done;
        return { waited, initialized: manager.isInitialized, elapsed: performance.now() - started };
    });
    assert.equal(result.waited, true);
    assert.equal(result.initialized, true);
    assert.ok(result.elapsed >= 120 && result.elapsed < 300, String(result.elapsed));
    await page.close();
});

test("dialog results: success paths refresh and report, anything else is a plain failure", async () => {
    const cases = [
        // function, native answer, returned, shown name, name reported to onPresetChanged
        ["loadFromFile", "loadPresetFromFile", { success: true, name: "" }, { success: true, name: "" }, "Default", ["Default"]],
        ["loadFromFile", "loadPresetFromFile", { success: false, name: "X" }, { success: false, name: "" }, "Default", []],
        ["saveWithDialog", "savePresetWithDialog", null, { success: false, name: "" }, "Default", []],
        ["saveWithDialog", "savePresetWithDialog", { success: "yes", name: "Y" }, { success: false, name: "" }, "Default", []],
        ["saveWithDialog", "savePresetWithDialog", { success: true, name: "Z" }, { success: true, name: "Z" }, "Default", ["Default"]],
    ];
    for (const [operation, nativeName, answer, returned, shown, reported] of cases) {
        const { page } = await browser.open();
        await page.evaluate(([n, a]) => { window.nativeDouble.overrides[n] = { answer: a }; }, [nativeName, answer]);
        const result = await withModule(page, async (PresetManager, _, getNativeFunction, op) => {
            const span = document.createElement("span");
            const changed = [];
            const shownWhileRefreshing = [];
            const manager = new PresetManager({ getNativeFunction, displayElement: span, onPresetChanged: (n) => changed.push(n) });
            await manager.initialize();
            const original = manager.refresh.bind(manager);
            manager.refresh = () => { shownWhileRefreshing.push(span.textContent); return original(); };
            const value = await manager[op]();
            return { value, shown: span.textContent, changed, shownWhileRefreshing };
        }, operation);
        const label = `${operation} ${JSON.stringify(answer)}`;
        assert.deepEqual(result.value, returned, label);
        // The native side's current name wins after the refresh.
        assert.equal(result.shown, shown, label);
        assert.deepEqual(result.changed, reported, label);
        if (returned.success)
            assert.deepEqual(result.shownWhileRefreshing, [operation === "loadFromFile" ? "Loaded Preset" : "Z"], label);
        await page.close();
    }
});

test("createPresetBar builds a working bar, or logs a missing container", async () => {
    const { page, consoleLines } = await browser.open({ nativeConfig: { currentPreset: "Gentle Glue" } });
    const mark = consoleLines.length;
    const missing = await withModule(page, (_, createPresetBar) => createPresetBar("no-such-box"));
    assert.equal(missing, null);
    assert.deepEqual(consoleSince(consoleLines, mark), ["error: [PresetManager] Container not found: no-such-box"]);

    const bar = await withModule(page, async (_, createPresetBar, getNativeFunction) => {
        const box = document.createElement("div");
        box.id = "second-bar";
        box.innerHTML = "<p>old content</p>";
        document.body.appendChild(box);
        const lists = [];
        const manager = createPresetBar("second-bar", { getNativeFunction, onPresetListUpdated: (l) => lists.push(l.length) });
        while (!manager.isInitialized)
            await new Promise((r) => setTimeout(r, 10));
        const root = box.firstElementChild;
        return {
            children: box.children.length,
            root: [root.tagName, root.className, root.getAttribute("style")],
            parts: [...root.children].map((e) => [e.tagName, e.className, e.title, e.textContent, e.getAttribute("style")]),
            lists,
        };
    });
    assert.deepEqual(bar, {
        children: 1,
        root: ["DIV", "preset-bar", "display: flex; align-items: center; gap: 8px;"],
        parts: [
            ["BUTTON", "preset-prev", "Previous preset", "<", null],
            ["SPAN", "preset-name", "", "Gentle Glue", "min-width: 120px; text-align: center;"],
            ["BUTTON", "preset-next", "Next preset", ">", null],
            ["BUTTON", "preset-load", "Load preset from file", "Load", null],
            ["BUTTON", "preset-save", "Save preset", "Save", null],
        ],
        lists: [8],
    });
    await page.click("#second-bar .preset-next");
    await settle(page);
    assert.equal(await page.locator("#second-bar .preset-name").textContent(), "Mastering Touch");
    await page.close();
});
