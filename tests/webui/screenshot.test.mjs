// Leaves a picture of the page in a representative state for people to look at.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";

import { startBrowser, settle, VIEWPORT } from "./harness.mjs";

const SCREENSHOT = new URL("./artifacts/page.png", import.meta.url);

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

test("screenshot of the page at 620 by 360 with a preset loaded and meters running", async () => {
    const { page } = await browser.open();
    await page.click("#preset-name");
    await page.locator(".preset-dropdown-item", { hasText: "Vocal Smooth" }).click();
    await settle(page);
    await page.evaluate(() => {
        for (let k = 0; k < 180; k++) {
            const level = -24 + 14 * Math.sin(k / 9) + 4 * Math.sin(k / 2.3);
            const reduction = Math.max(0, (level + 18) / 1.5);
            updateMeters(level, level - reduction + 3, reduction, level - 2);
        }
    });
    // Let the arcs glide home and the LED transitions end.
    await page.waitForTimeout(1000);
    mkdirSync(new URL("./artifacts/", import.meta.url), { recursive: true });
    await page.screenshot({ path: SCREENSHOT.pathname });
    const png = readFileSync(SCREENSHOT);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [VIEWPORT.width, VIEWPORT.height]);
    assert.equal(await page.locator("#preset-name").textContent(), "Vocal Smooth");
    await page.close();
});
