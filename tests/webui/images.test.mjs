// The two images, as the page and the resource table need them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

import { startBrowser } from "./harness.mjs";

const webui = new URL("../../webui/", import.meta.url);

let browser;
before(async () => { browser = await startBrowser(); });
after(() => browser.close());

// Start-of-frame markers tell baseline (0xC0) from progressive (0xC2) JPEG.
function jpegFrame(bytes) {
    assert.deepEqual([bytes[0], bytes[1]], [0xff, 0xd8], "JPEG start");
    let at = 2;
    while (at < bytes.length) {
        assert.equal(bytes[at], 0xff);
        const marker = bytes[at + 1];
        const length = bytes.readUInt16BE(at + 2);
        if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker))
            return { marker, height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7), components: bytes[at + 9] };
        at += 2 + length;
    }
    throw new Error("no frame header");
}

test("paper-bg.jpg is a baseline three-component JPEG of 964 by 598", () => {
    const frame = jpegFrame(readFileSync(new URL("paper-bg.jpg", webui)));
    assert.deepEqual(frame, { marker: 0xc0, width: 964, height: 598, components: 3 });
});

test("shell.png is an 8-bit RGBA PNG of 1024 by 1536, not interlaced", () => {
    const bytes = readFileSync(new URL("shell.png", webui));
    assert.equal(bytes.subarray(12, 16).toString("latin1"), "IHDR");
    const header = { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colourType: bytes[25], interlace: bytes[28] };
    assert.deepEqual(header, { width: 1024, height: 1536, depth: 8, colourType: 6, interlace: 0 });
});

// Decodes an image in the page and summarises its pixels.
const analyse = (page, path) => page.evaluate(async (src) => {
    const image = new Image();
    image.src = src;
    await image.decode();
    const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
    const ctx = canvas.getContext("2d");
    ctx.drawImage(image, 0, 0);
    const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    let transparent = 0, left = width, right = -1, top = height, bottom = -1;
    for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
            if (data[(y * width + x) * 4 + 3] === 0) { transparent++; continue; }
            left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
        }
    const mean = (x0, y0, x1, y1) => {
        const sum = [0, 0, 0, 0];
        for (let y = y0; y < y1; y++)
            for (let x = x0; x < x1; x++)
                for (let c = 0; c < 4; c++) sum[c] += data[(y * width + x) * 4 + c];
        return sum.map((s) => s / ((x1 - x0) * (y1 - y0)));
    };
    return { transparentShare: transparent / (width * height), box: [left, right, top, bottom], mean,
        regions: {
            whole: mean(0, 0, width, height),
            centre: mean(width / 2 - 40, height / 2 - 40, width / 2 + 40, height / 2 + 40),
            corner: mean(0, 0, 40, 40),
            body: mean(330, 900, 420, 1000),
            aperture: mean(660, 1000, 740, 1120),
        } };
}, path);

test("the shell fills the middle, about two thirds of the pixels are clear", async () => {
    const { page } = await browser.open();
    const shell = await analyse(page, "/shell.png");
    assert.ok(shell.transparentShare > 0.6 && shell.transparentShare < 0.75, String(shell.transparentShare));
    const [left, right, top, bottom] = shell.box;
    assert.ok(Math.abs(left - 245) < 25 && Math.abs(right - 894) < 25, `columns ${left}..${right}`);
    assert.ok(Math.abs(top - 199) < 25 && Math.abs(bottom - 1329) < 25, `rows ${top}..${bottom}`);
    const [r, g, b, a] = shell.regions.body;
    assert.ok(a === 255 && r > g && g > b && r < 200, `brown body ${shell.regions.body}`);
    const [pr, pg, pb, pa] = shell.regions.aperture;
    assert.ok(pa === 255 && pr > pg && pb > pg, `pink to mauve opening ${shell.regions.aperture}`);
    await page.close();
});

test("the paper is warm cream, a little darker towards the edges", async () => {
    const { page } = await browser.open();
    const paper = await analyse(page, "/paper-bg.jpg");
    const [r, g, b] = paper.regions.whole;
    assert.ok(r > 200 && r > g && g > b && r - b > 25, `cream ${paper.regions.whole}`);
    assert.ok(paper.regions.corner[0] + paper.regions.corner[1] < paper.regions.centre[0] + paper.regions.centre[1]);
    await page.close();
});
