// The desktop bridge's message protocol, driven through its message listener.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { openPage, platformDomain, recordingNative, settle, sourceWindow } from "./page.mjs";

const speechAvailable = (command) =>
  Promise.resolve(command === "tts_available" ? true : null);

// A page whose probe has been answered "available", with the probe's call cleared.
async function pageWithSpeech(options = {}) {
  const native = recordingNative(speechAvailable);
  const page = openPage({ native, ...options });
  page.message({ type: "qovra.tts.ping" }, page.window.origin, sourceWindow());
  await settle();
  native.calls.length = 0;
  return { page, native };
}

describe("install", () => {
  test("sets the desktop globals and listens once, even when the script runs twice", () => {
    const page = openPage();
    assert.equal(page.window.__QOVRA_DESKTOP_BRIDGE_INSTALLED__, true);
    assert.equal(page.window.__QOVRA_DESKTOP__, true);
    page.run();
    assert.equal(page.listeners.filter((l) => l.type === "message").length, 1);
  });
});

describe("isTrustedOrigin", () => {
  // A ping starts the probe only when its origin is trusted.
  const cases = [
    { origin: "https://panel.example", own: "https://panel.example", trusted: true },
    { origin: `https://${platformDomain}`, trusted: true },
    { origin: `https://app.${platformDomain}`, trusted: true },
    { origin: `https://a.b.${platformDomain}`, trusted: true },
    { origin: `http://sub.${platformDomain}:8080`, trusted: true },
    { origin: "http://localhost:3000", trusted: true },
    { origin: "http://127.0.0.1", trusted: true },
    { origin: `https://evil${platformDomain}`, trusted: false },
    { origin: `https://${platformDomain}.evil.example`, trusted: false },
    { origin: "https://127.0.0.2", trusted: false },
    { origin: "https://localhost.example", trusted: false },
    { origin: "null", trusted: false },
    { origin: "null", own: "null", trusted: true },
    { origin: "not an address", trusted: false },
    { origin: "", trusted: false },
  ];
  for (const { origin, own, trusted } of cases) {
    test(`${JSON.stringify(origin)} from a page on ${own ?? "another origin"}: ${trusted}`, async () => {
      const native = recordingNative(speechAvailable);
      openPage({ native, origin: own ?? "https://other.example" }).message(
        { type: "qovra.tts.ping" },
        origin,
        sourceWindow()
      );
      await settle();
      assert.deepEqual(
        native.calls.map((c) => c.command),
        trusted ? ["tts_available"] : []
      );
    });
  }
});

describe("speak", () => {
  test("asks tts_available once, then speaks with the defaults filled in", async () => {
    const native = recordingNative(speechAvailable);
    const page = openPage({ native });
    page.message({ type: "qovra.tts.speak", text: "  سلام  " }, page.window.origin);
    await settle();
    page.message({ type: "qovra.tts.speak", text: "again", lang: "en-US", rate: 1.5 }, page.window.origin);
    await settle();
    assert.deepEqual(native.calls, [
      { command: "tts_available", args: {} },
      { command: "tts_speak", args: { text: "سلام", lang: "fa-IR", rate: 1 } },
      { command: "tts_speak", args: { text: "again", lang: "en-US", rate: 1.5 } },
    ]);
  });

  const rates = [
    { rate: undefined, spoken: 1 },
    { rate: 0, spoken: 1 },
    { rate: -1, spoken: 1 },
    { rate: 0.25, spoken: 0.25 },
    { rate: 2, spoken: 2 },
    { rate: 2.01, spoken: 1 },
    { rate: "1.5", spoken: 1 },
    { rate: Number.NaN, spoken: 1 },
    { rate: Number.POSITIVE_INFINITY, spoken: 1 },
  ];
  for (const { rate, spoken } of rates) {
    test(`rate ${String(rate)} (${typeof rate}) is spoken at ${spoken}`, async () => {
      const { page, native } = await pageWithSpeech();
      page.message({ type: "qovra.tts.speak", text: "x", rate }, page.window.origin);
      await settle();
      assert.equal(native.calls[0].args.rate, spoken);
    });
  }

  const texts = [
    { name: "cut to 400 code units", text: "a".repeat(450), spoken: "a".repeat(400) },
    { name: "cut before trimming", text: " ".repeat(399) + "ab", spoken: "a" },
    // An emoji across the cut is dropped whole rather than split into a lone high surrogate.
    { name: "cut before a pair across the bound", text: "a".repeat(399) + "\u{1F600}b",
      spoken: "a".repeat(399) },
    { name: "a pair ending at the bound is kept", text: "a".repeat(398) + "\u{1F600}b",
      spoken: "a".repeat(398) + "\u{1F600}" },
    { name: "600 spaces and a word trim to nothing", text: " ".repeat(600) + "word", spoken: null },
    { name: "empty", text: "", spoken: null },
    { name: "not a string", text: 42, spoken: null },
    { name: "missing", text: undefined, spoken: null },
  ];
  for (const { name, text, spoken } of texts) {
    test(`text ${name}`, async () => {
      const { page, native } = await pageWithSpeech();
      page.message({ type: "qovra.tts.speak", text }, page.window.origin);
      await settle();
      assert.deepEqual(
        native.calls.map((c) => c.args.text),
        spoken === null ? [] : [spoken]
      );
    });
  }

  test("a string lang is kept, even empty; any other lang becomes fa-IR", async () => {
    const { page, native } = await pageWithSpeech();
    for (const lang of ["", "ar", 7, null]) {
      page.message({ type: "qovra.tts.speak", text: "x", lang }, page.window.origin);
    }
    await settle();
    assert.deepEqual(
      native.calls.map((c) => c.args.lang),
      ["", "ar", "fa-IR", "fa-IR"]
    );
  });

  test("an empty text never starts the probe", async () => {
    const native = recordingNative(speechAvailable);
    const page = openPage({ native });
    page.message({ type: "qovra.tts.speak", text: "   " }, page.window.origin);
    await settle();
    assert.deepEqual(native.calls, []);
  });

  test("a speak while the first probe is still waiting is dropped, without a second probe", async () => {
    let answerProbe;
    const native = recordingNative((command) =>
      command === "tts_available" ? new Promise((resolve) => (answerProbe = resolve)) : null
    );
    const page = openPage({ native });
    page.message({ type: "qovra.tts.ping" }, page.window.origin, sourceWindow());
    page.message({ type: "qovra.tts.speak", text: "early" }, page.window.origin);
    await settle();
    answerProbe(true);
    await settle();
    page.message({ type: "qovra.tts.speak", text: "late" }, page.window.origin);
    await settle();
    assert.deepEqual(
      native.calls.map((c) => c.command + (c.args.text ? ":" + c.args.text : "")),
      ["tts_available", "tts_speak:late"]
    );
  });
});

describe("probe failures count as no speech", () => {
  const natives = [
    { name: "no framework object", native: undefined },
    { name: "an object without invoke", native: {} },
    { name: "invoke throws", native: { invoke() { throw new Error("bridge gone"); } } },
    { name: "invoke gives a non-promise", native: { invoke: () => true } },
    { name: "tts_available rejects", native: { invoke: () => Promise.reject(new Error("refused")) } },
    { name: "tts_available answers false", native: { invoke: () => Promise.resolve(false) } },
  ];
  for (const { name, native } of natives) {
    test(name, async () => {
      const page = openPage({ native });
      const source = sourceWindow();
      page.message({ type: "qovra.tts.ping" }, page.window.origin, source);
      page.message({ type: "qovra.tts.speak", text: "x" }, page.window.origin);
      page.message({ type: "qovra.tts.stop" }, page.window.origin);
      await settle();
      assert.deepEqual(source.received, []);
    });
  }

  test("the framework object is looked up at each call, not at install", async () => {
    const page = openPage({ native: undefined });
    const native = recordingNative(speechAvailable);
    page.window.__QOVRA_NATIVE__ = native;
    page.message({ type: "qovra.tts.speak", text: "x" }, page.window.origin);
    await settle();
    assert.deepEqual(native.calls.map((c) => c.command), ["tts_available", "tts_speak"]);
  });
});

describe("stop", () => {
  test("does nothing and starts no probe before speech is known to exist", async () => {
    const native = recordingNative(speechAvailable);
    openPage({ native }).message({ type: "qovra.tts.stop" }, "https://panel.example");
    await settle();
    assert.deepEqual(native.calls, []);
  });

  test("calls tts_stop once speech is available", async () => {
    const { page, native } = await pageWithSpeech();
    page.message({ type: "qovra.tts.stop" }, page.window.origin);
    await settle();
    assert.deepEqual(native.calls, [{ command: "tts_stop", args: {} }]);
  });
});

describe("ping", () => {
  test("answers the source with a pong aimed at the sender's origin", async () => {
    const native = recordingNative(speechAvailable);
    const page = openPage({ native });
    const source = sourceWindow();
    page.message({ type: "qovra.tts.ping" }, `https://sub.${platformDomain}`, source);
    await settle();
    assert.deepEqual(source.received, [
      { message: { type: "qovra.tts.pong" }, targetOrigin: `https://sub.${platformDomain}` },
    ]);
    assert.deepEqual(page.posted, []);
  });

  test("without a source the pong goes to the window itself", async () => {
    const page = openPage({ native: recordingNative(speechAvailable) });
    page.message({ type: "qovra.tts.ping" }, page.window.origin, null);
    await settle();
    assert.deepEqual(page.posted, [
      { message: { type: "qovra.tts.pong" }, targetOrigin: "https://panel.example" },
    ]);
  });

  test("a sandboxed sender in a sandboxed document gets the wildcard target origin", async () => {
    const page = openPage({ native: recordingNative(speechAvailable), origin: "null" });
    const source = sourceWindow();
    page.message({ type: "qovra.tts.ping" }, "null", source);
    await settle();
    assert.deepEqual(source.received, [{ message: { type: "qovra.tts.pong" }, targetOrigin: "*" }]);
  });

  test("a failing post is swallowed", async () => {
    const page = openPage({ native: recordingNative(speechAvailable) });
    const source = { postMessage() { throw new Error("detached"); } };
    page.message({ type: "qovra.tts.ping" }, page.window.origin, source);
    await settle();
  });
});

describe("malformed messages are dropped", () => {
  const messages = [
    { name: "no data", data: null },
    { name: "a string", data: "qovra.tts.speak" },
    { name: "a non-string type", data: { type: 5, text: "x" } },
    { name: "another prefix", data: { type: "qovra.ttsx.speak", text: "x" } },
    { name: "an unknown tts type", data: { type: "qovra.tts.shout", text: "x" } },
    { name: "a pong", data: { type: "qovra.tts.pong" } },
  ];
  for (const { name, data } of messages) {
    test(name, async () => {
      const native = recordingNative(speechAvailable);
      const source = sourceWindow();
      openPage({ native }).message(data, "https://panel.example", source);
      await settle();
      assert.deepEqual(native.calls, []);
      assert.deepEqual(source.received, []);
    });
  }
});
