import { test, before, after } from "node:test";
import assert from "node:assert/strict";

import { startBrowser, settle, invocations } from "./harness.mjs";

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

const FACTORY_LIST = ["Aggressive Smash", "Bass Control", "Drum Punch", "Gentle Glue",
    "Mastering Touch", "Natural Dynamics", "Parallel Crush", "Vocal Smooth"];

const barState = (page) => page.evaluate(() => {
    const dropdown = document.getElementById("preset-dropdown");
    return {
        name: document.getElementById("preset-name").textContent,
        open: dropdown.classList.contains("open"),
        entries: [...dropdown.children].map((e) => e.className === "preset-dropdown-header" ? `[${e.textContent}]` : e.textContent),
        marked: [...dropdown.querySelectorAll(".preset-dropdown-item.active")].map((e) => e.textContent),
    };
});

const valueTexts = (page) => page.evaluate(() =>
    [...document.querySelectorAll(".value-display")].map((e) => e.textContent).concat(document.getElementById("auto-gain-toggle").textContent));

const clickAndSettle = async (page, selector) => {
    await page.click(selector);
    await settle(page);
};

const dropdownEntry = (page, name) => page.locator(".preset-dropdown-item", { hasText: name }).first();

test("at start-up the bar shows the native side's name and list", async () => {
    const { page } = await browser.open();
    assert.deepEqual(await barState(page), { name: "Default", open: false, entries: ["[Presets]", ...FACTORY_LIST], marked: [] });
    // The name and the list are asked for once, in this order.
    assert.deepEqual((await invocations(page)).map((c) => c.name), ["getCurrentPreset", "getPresetList"]);
    await page.close();
});

test("the name opens and closes the list; clicks elsewhere close it", async () => {
    const { page } = await browser.open();
    const isOpen = async () => (await barState(page)).open;
    await page.click("#preset-name");
    assert.equal(await isOpen(), true);
    await page.click("#preset-name");
    assert.equal(await isOpen(), false);
    for (const elsewhere of ["#preset-prev", ".title", "#envelopeCanvas", "#preset-save"]) {
        await page.click("#preset-name");
        await page.click(".preset-dropdown-header");   // inside the list: stays open
        assert.equal(await isOpen(), true);
        await page.click(elsewhere);
        assert.equal(await isOpen(), false, elsewhere);
    }
    await page.close();
});

test("choosing an entry loads it, marks it and closes the list", async () => {
    const { page, consoleLines } = await browser.open();
    await page.click("#preset-name");
    await dropdownEntry(page, "Drum Punch").click();
    await settle(page);
    assert.deepEqual(await barState(page), { name: "Drum Punch", open: false, entries: ["[Presets]", ...FACTORY_LIST], marked: ["Drum Punch"] });
    // The knobs follow the parameters that the load set.
    assert.deepEqual(await valueTexts(page), ["-15.0 dB", "4.0:1", "1.0 ms", "50 ms", "4.0 dB", "+0.0 dB", "ON"]);
    assert.ok(consoleLines.some((l) => l.text === "[PresetManager] Loaded: Drum Punch"));
    const calls = await invocations(page, "loadPreset");
    assert.deepEqual(calls.map((c) => c.params), [["Drum Punch"]]);
    await page.close();
});

test("a failed load closes the list and changes nothing else", async () => {
    const { page } = await browser.open();
    await page.evaluate(() => { window.nativeDouble.overrides.loadPreset = { answer: false }; });
    const texts = await valueTexts(page);
    await page.click("#preset-name");
    await dropdownEntry(page, "Gentle Glue").click();
    await settle(page);
    assert.deepEqual(await barState(page), { name: "Default", open: false, entries: ["[Presets]", ...FACTORY_LIST], marked: [] });
    assert.deepEqual(await valueTexts(page), texts);
    await page.close();
});

test("a load that never answers leaves the list open", async () => {
    const { page } = await browser.open();
    await page.evaluate(() => { window.nativeDouble.overrides.loadPreset = { never: true }; });
    await page.click("#preset-name");
    await dropdownEntry(page, "Gentle Glue").click();
    await settle(page);
    assert.deepEqual(await barState(page), { name: "Default", open: true, entries: ["[Presets]", ...FACTORY_LIST], marked: [] });
    await page.close();
});

test("next and previous step through the sorted list and wrap around", async () => {
    const cases = [
        // current preset, button, name shown afterwards
        ["Default", "#preset-next", "Aggressive Smash"],
        ["Default", "#preset-prev", "Aggressive Smash"],
        ["Vocal Smooth", "#preset-next", "Aggressive Smash"],
        ["Vocal Smooth", "#preset-prev", "Parallel Crush"],
        ["Aggressive Smash", "#preset-prev", "Vocal Smooth"],
        ["Drum Punch", "#preset-next", "Gentle Glue"],
    ];
    for (const [current, button, shown] of cases) {
        const { page } = await browser.open({ nativeConfig: { currentPreset: current } });
        await clickAndSettle(page, button);
        const state = await barState(page);
        assert.equal(state.name, shown, `${current} ${button}`);
        assert.deepEqual(state.marked, [shown]);
        const calls = (await invocations(page)).slice(2).map((c) => [c.name, ...c.params]);
        const step = button === "#preset-next" ? "selectNextPreset" : "selectPreviousPreset";
        assert.deepEqual(calls, [[step], ["loadPreset", shown]]);
        await page.close();
    }
});

test("an empty library shows 'No presets' and stepping changes nothing", async () => {
    const { page } = await browser.open({ nativeConfig: { emptyLibrary: true } });
    assert.deepEqual(await barState(page), { name: "Default", open: false, entries: ["No presets"], marked: [] });
    const look = await page.locator(".preset-dropdown-item").evaluate((e) => [e.style.fontStyle, getComputedStyle(e).color, e.dataset.preset]);
    assert.deepEqual(look, ["italic", "rgb(136, 136, 136)", undefined]);
    await clickAndSettle(page, "#preset-next");
    // The native side answers the current name, whose load fails.
    const calls = (await invocations(page)).slice(2).map((c) => [c.name, ...c.params]);
    assert.deepEqual(calls, [["selectNextPreset"], ["loadPreset", "Default"]]);
    assert.equal((await barState(page)).name, "Default");
    // Clicking the empty entry does nothing.
    await page.click("#preset-name");
    await clickAndSettle(page, ".preset-dropdown-item");
    assert.equal((await invocations(page)).length, 4);
    await page.close();
});

test("save and load dialog answers", async () => {
    const cases = [
        // button, chosen file (null: cancelled), name shown, list gains, marked
        ["#preset-save", "/home/someone/Music/Soft.Vocal.json", "Soft.Vocal", ["Soft.Vocal"], ["Soft.Vocal"]],
        ["#preset-save", "/tmp/Bright.txt", "Bright", ["Bright"], ["Bright"]],
        ["#preset-save", null, "Default", [], []],
        ["#preset-save", "/x/Drum Punch.json", "Default", [], []],           // a factory name is refused
        ["#preset-load", "/elsewhere/Outside.json", "Outside", [], []],      // loaded where it lies, not listed
        ["#preset-load", null, "Default", [], []],
        ["#preset-load", "/elsewhere/broken.json", "Default", [], []],       // not a preset: refused
    ];
    const files = { "/elsewhere/Outside.json": { threshold: 0.5, knee: 0 } };
    for (const [button, chosen, shown, gained, marked] of cases) {
        const { page } = await browser.open({ nativeConfig: { files } });
        await clickAndSettle(page, button);
        assert.equal((await barState(page)).name, "Default", "nothing changes while the dialog is open");
        await page.evaluate((path) => window.nativeDouble.closeDialog(path), chosen);
        await settle(page);
        const state = await barState(page);
        const label = `${button} ${chosen}`;
        assert.equal(state.name, shown, label);
        assert.deepEqual(state.entries.slice(1).filter((n) => !FACTORY_LIST.includes(n)), gained, label);
        assert.deepEqual(state.marked, marked, label);
        if (shown === "Outside")
            assert.deepEqual((await valueTexts(page)).slice(0, 5), ["-30.0 dB", "2.0:1", "10.0 ms", "100 ms", "0.0 dB"]);
        await page.close();
    }
});

test("a second dialog request replaces the first, which answers as failed", async () => {
    const { page } = await browser.open();
    await clickAndSettle(page, "#preset-save");
    await clickAndSettle(page, "#preset-load");
    assert.equal((await barState(page)).name, "Default");
    await page.evaluate(() => window.nativeDouble.closeDialog("/elsewhere/none.json"));
    await settle(page);
    assert.equal((await barState(page)).name, "Default");
    await page.close();
});

test("with no native answers the bar keeps 'Default', an empty list and pending calls", async () => {
    const { page } = await browser.open({ nativeConfig: { functionsSilent: true } });
    await page.click("#preset-name");
    const dropdown = await page.locator("#preset-dropdown").evaluate((d) => ({ children: d.children.length, visible: d.getBoundingClientRect().height > 0 }));
    assert.deepEqual(dropdown, { children: 0, visible: true });
    for (const button of ["#preset-next", "#preset-prev", "#preset-save", "#preset-load"])
        await clickAndSettle(page, button);
    const names = (await invocations(page)).map((c) => c.name);
    assert.deepEqual(names, ["getCurrentPreset", "selectNextPreset", "selectPreviousPreset", "savePresetWithDialog", "loadPresetFromFile"]);
    assert.equal((await barState(page)).name, "Default");
    await page.close();
});

test("markup-like preset names are shown as text and run nothing", async () => {
    const hostile = [
        '<img src=x onerror="window.injected=1">',
        "<b>Bold</b> & <i>Co</i>",
        "Tom &amp; Jerry",
    ];
    const userPresets = Object.fromEntries(hostile.map((n) => [n, { knee: 0.5 }]));
    const { page, pageErrors } = await browser.open({ nativeConfig: { userPresets, currentPreset: hostile[0] } });
    const state = await barState(page);
    assert.equal(state.name, hostile[0]);
    for (const name of hostile)
        assert.ok(state.entries.includes(name), name);
    assert.deepEqual(state.marked, [hostile[0]]);
    await page.click("#preset-name");
    await dropdownEntry(page, "Tom &amp; Jerry").click();
    await settle(page);
    assert.equal((await barState(page)).name, "Tom &amp; Jerry");
    const injected = await page.evaluate(() => ({
        elements: document.querySelectorAll(".preset-bar img, .preset-bar b, .preset-bar i").length,
        nameChildren: document.getElementById("preset-name").children.length,
        flag: window.injected,
    }));
    assert.deepEqual(injected, { elements: 0, nameChildren: 0, flag: undefined });
    assert.deepEqual(pageErrors, []);
    await page.close();
});
