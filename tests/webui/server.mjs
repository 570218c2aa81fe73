// Serves the page's documents at the paths and with the MIME types the plug-in's
// resource table uses, read fresh from the working tree on every request.
import http from "node:http";
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";

const webui = fileURLToPath(new URL("../../webui/", import.meta.url));
const juce = webui + "node_modules/juce-framework-frontend-mirror/";

export const RESOURCES = {
    "/": [webui + "index.html", "text/html"],
    "/index.html": [webui + "index.html", "text/html"],
    "/js/juce/index.js": [juce + "index.js", "application/javascript"],
    "/js/juce/check_native_interop.js": [juce + "check_native_interop.js", "application/javascript"],
    "/paper-bg.jpg": [webui + "paper-bg.jpg", "image/jpeg"],
    "/shell.png": [webui + "shell.png", "image/png"],
    "/modules/preset-manager.js": [webui + "modules/preset-manager.js", "text/javascript"],
};

// Exact, case-sensitive match on the raw path: nothing is decoded or normalised.
export async function startServer() {
    const notFound = [];
    const server = http.createServer(async (request, response) => {
        const resource = Object.hasOwn(RESOURCES, request.url) ? RESOURCES[request.url] : null;
        if (!resource) {
            notFound.push(request.url);
            response.writeHead(404).end();
            return;
        }
        const [file, mimeType] = resource;
        const body = await readFile(file);
        response.writeHead(200, { "Content-Type": mimeType, "Cache-Control": "no-store" }).end(body);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        notFound,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}
