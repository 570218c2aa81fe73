// Records what the page draws on each canvas, so tests can check coordinates
// instead of guessing from pixels. Runs inside the browser before the page.
//
// window.canvasSpy.frame(canvasId) gives the calls made since that canvas was
// last cleared whole, that is, the latest complete drawing.

export function installCanvasSpy() {
    const frames = new WeakMap();
    const proto = CanvasRenderingContext2D.prototype;

    const record = (ctx, op, args) => {
        if (!frames.has(ctx.canvas))
            frames.set(ctx.canvas, { current: [], clears: 0 });
        frames.get(ctx.canvas).current.push({
            op,
            args: Array.from(args),
            strokeStyle: ctx.strokeStyle,
            fillStyle: ctx.fillStyle,
            lineWidth: ctx.lineWidth,
            font: ctx.font,
        });
    };

    for (const op of ["moveTo", "lineTo", "fillRect", "fillText", "stroke", "beginPath"]) {
        const original = proto[op];
        proto[op] = function (...args) {
            record(this, op, args);
            return original.apply(this, args);
        };
    }

    const originalClear = proto.clearRect;
    proto.clearRect = function (x, y, w, h) {
        const whole = x <= 0 && y <= 0 && w >= this.canvas.width && h >= this.canvas.height;
        if (whole) {
            if (!frames.has(this.canvas))
                frames.set(this.canvas, { current: [], clears: 0 });
            const entry = frames.get(this.canvas);
            entry.current = [];
            entry.clears++;
        }
        return originalClear.call(this, x, y, w, h);
    };

    // The page draws each picture within one task, so between tasks the calls
    // since the last whole clear are one complete drawing.
    const entryOf = (canvasId) => frames.get(document.getElementById(canvasId)) || { current: [], clears: 0 };
    window.canvasSpy = {
        frame: (canvasId) => entryOf(canvasId).current,
        clears: (canvasId) => entryOf(canvasId).clears,
    };
}
