// A stand-in document for the injected script: a vm context whose global is the window, with a
// recording location, session storage, framework object and message listeners.
import { readFileSync } from "node:fs";
import vm from "node:vm";

export const scriptPath = process.env.QOVRA_INJECTED_SCRIPT;
export const platformDomain = process.env.QOVRA_PLATFORM_DOMAIN;
if (!scriptPath || !platformDomain) {
  throw new Error("QOVRA_INJECTED_SCRIPT and QOVRA_PLATFORM_DOMAIN must be set");
}
export const scriptText = readFileSync(scriptPath, "utf8");

// A session storage backed by a Map; `failing` makes every access throw as a refused storage does.
export function memoryStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => void map.set(key, String(value)),
  };
}

// Options: href, origin (the document's own origin; defaults to that of href), panelUrl,
// referrer, storage (object, or "throws" for a getter that throws), native (the framework object,
// or undefined), top (false for a subframe), replaceThrows.
export function openPage(options = {}) {
  const href = options.href ?? "https://panel.example/app/quran";
  const replaced = [];
  const listeners = [];
  const posted = [];
  const window = {
    URL,
    JSON,
    console,
    origin: options.origin ?? new URL(href).origin,
    location: {
      href,
      origin: new URL(href).origin,
      replace(target) {
        if (options.replaceThrows) {
          throw new Error("navigation refused");
        }
        replaced.push(target);
      },
    },
    addEventListener(type, listener) {
      listeners.push({ type, listener });
    },
    postMessage(message, targetOrigin) {
      posted.push({ message: JSON.parse(JSON.stringify(message)), targetOrigin });
    },
  };
  window.window = window;
  window.self = window;
  window.top = options.top === false ? {} : window;
  const document = {};
  if (options.referrerThrows) {
    Object.defineProperty(document, "referrer", {
      get() {
        throw new Error("no referrer");
      },
    });
  } else {
    document.referrer = options.referrer ?? "";
  }
  window.document = document;
  if (options.storage === "throws") {
    Object.defineProperty(window, "sessionStorage", {
      get() {
        throw new Error("SecurityError");
      },
    });
  } else {
    window.sessionStorage = options.storage ?? memoryStorage();
  }
  if (options.panelUrl !== undefined) {
    window.__QV_PANEL_URL = options.panelUrl;
  }
  if (options.native !== undefined) {
    window.__QOVRA_NATIVE__ = options.native;
  }
  const context = vm.createContext(window);
  const page = {
    window: context,
    replaced,
    posted,
    listeners,
    run() {
      vm.runInContext(scriptText, context, { filename: scriptPath });
      return page;
    },
    // Delivers a message event to every "message" listener, as the browser would.
    message(data, origin, source) {
      for (const { type, listener } of listeners) {
        if (type === "message") {
          listener({ data, origin, source });
        }
      }
    },
  };
  return page.run();
}

// A framework object that records calls; `answer(command, args)` gives invoke's result.
export function recordingNative(answer = () => Promise.resolve(null)) {
  const calls = [];
  return {
    calls,
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      return answer(command, args);
    },
  };
}

// Lets every pending promise reaction run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// A message source window that records what is posted back to it.
export function sourceWindow() {
  const received = [];
  return {
    received,
    postMessage(message, targetOrigin) {
      received.push({ message: JSON.parse(JSON.stringify(message)), targetOrigin });
    },
  };
}
