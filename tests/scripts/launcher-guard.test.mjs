// The launcher guard: the pure target rule and one run per document with its loop guard.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { memoryStorage, openPage } from "./page.mjs";

const START = "https://panel.example/app/quran?standalone=1";
const BOUNCE_KEY = "qovra.scope.bounce";

describe("scopeTarget", () => {
  const scopeTarget = openPage().window.__qvScopeTarget;
  const cases = [
    // Launcher landings go back to the start address.
    { here: "https://panel.example/", want: START },
    { here: "https://panel.example", want: START },
    { here: "https://panel.example/index.html", want: START },
    { here: "https://panel.example/index.htm", want: START },
    { here: "https://panel.example/home?x=1#top", want: START },
    { here: "https://PANEL.example:443/", want: START },
    // Launcher paths are exact and case-sensitive.
    { here: "https://panel.example/Home", want: "" },
    { here: "https://panel.example/home/", want: "" },
    { here: "https://panel.example/index.php", want: "" },
    // A flow in progress is left alone, whatever the parameter's value.
    { here: "https://panel.example/?auth=1&next=/x", want: "" },
    ...["auth", "next", "redirect", "share", "qovra_sso", "signin", "login", "ticket"].map((p) => ({
      here: `https://panel.example/?${p}`,
      want: "",
    })),
    { here: "https://panel.example/?Auth=1", want: START },
    // Inside the own panel.
    { here: "https://panel.example/app/quran", want: "" },
    { here: "https://panel.example/app/quran/settings", want: "" },
    // A sibling path is not inside the panel, but is no launcher either.
    { here: "https://panel.example/app/quran-extra", want: "" },
    {
      here: "https://panel.example/app/quran-extra",
      referrer: "https://panel.example/",
      want: START,
    },
    // Sent on from a launcher page.
    { here: "https://panel.example/app/other", referrer: "https://panel.example/home", want: START },
    { here: "https://panel.example/app/other", want: "" },
    { here: "https://panel.example/app/other", referrer: "https://panel.example/app/x", want: "" },
    { here: "https://panel.example/app/other", referrer: "https://other.example/home", want: "" },
    { here: "https://panel.example/app/other", referrer: "not an address", want: "" },
    // Another origin.
    { here: "https://other.example/", want: "" },
    { here: "https://panel.example:8443/", want: "" },
    { here: "http://panel.example/", want: "" },
    // Start addresses the guard never acts for.
    { start: "https://panel.example/", here: "https://panel.example/home", want: "" },
    { start: "https://panel.example/app/", here: "https://panel.example/", want: "" },
    { start: "https://panel.example/app/browser", here: "https://panel.example/", want: "" },
    { start: "https://panel.example/app/browser/tab", here: "https://panel.example/", want: "" },
    { start: "https://panel.example/apps/quran", here: "https://panel.example/", want: "" },
    { start: "https://panel.example/x/app/quran", here: "https://panel.example/", want: "" },
    // The start's first segment is the panel: /app/quran/deep guards /app/quran.
    {
      start: "https://panel.example/app/quran/deep",
      here: "https://panel.example/app/quran/other",
      want: "",
    },
    // The answer is the start address as the parser writes it back.
    {
      start: "HTTPS://Panel.Example:443/app/quran?standalone=1",
      here: "https://panel.example/",
      want: START,
    },
    { start: "https://panel.example/app/قرآن", here: "https://panel.example/", want: "https://panel.example/app/%D9%82%D8%B1%D8%A2%D9%86" },
    // Unparsable input.
    { start: "not an address", here: "https://panel.example/", want: "" },
    { here: "::", want: "" },
    // Origins compare by scheme, host and port, whatever the scheme.
    { start: "custom://host/app/quran", here: "custom://host/", want: "custom://host/app/quran" },
    { start: "custom://host/app/quran", here: "other://host/", want: "" },
    { start: "custom://host:1/app/quran", here: "custom://host:2/", want: "" },
  ];
  for (const { start = START, here, referrer = "", want } of cases) {
    test(`${start} at ${here}${referrer ? " from " + referrer : ""}`, () => {
      assert.equal(scopeTarget(start, here, referrer), want);
    });
  }
});

describe("a guard run", () => {
  const recentRecord = (n, ageMs) => JSON.stringify({ n, t: Date.now() - ageMs });

  test("bounces a launcher landing to the start and records the bounce, n first", () => {
    const storage = memoryStorage();
    const before = Date.now();
    const page = openPage({ href: "https://panel.example/", panelUrl: START, storage });
    assert.deepEqual(page.replaced, [START]);
    const text = storage.map.get(BOUNCE_KEY);
    assert.match(text, /^\{"n":1,"t":\d+\}$/);
    const { t } = JSON.parse(text);
    assert.ok(t >= before && t <= Date.now());
  });

  const records = [
    { name: "three recent bounces stop it", stored: () => recentRecord(3, 10000), bounce: false },
    { name: "more than three recent bounces stop it", stored: () => recentRecord(9, 0), bounce: false },
    { name: "two recent bounces allow a third", stored: () => recentRecord(2, 1000), next: 3 },
    { name: "an old record starts again", stored: () => recentRecord(3, 20000), next: 1 },
    { name: "a record from the future still counts", stored: () => recentRecord(3, -60000), bounce: false },
    { name: "a fractional count is truncated", stored: () => recentRecord(2.9, 0), next: 3 },
    { name: "a count beyond 32 bits wraps", stored: () => recentRecord(2 ** 32 + 1, 0), next: 2 },
    { name: "a string count is no count", stored: () => JSON.stringify({ n: "5", t: Date.now() }), next: 1 },
    { name: "a string time is no time", stored: () => JSON.stringify({ n: 5, t: String(Date.now()) }), next: 1 },
    { name: "a JSON null is no record", stored: () => "null", next: 1 },
    { name: "a JSON number is no record", stored: () => "7", next: 1 },
  ];
  for (const { name, stored, bounce = true, next } of records) {
    test(name, () => {
      const storage = memoryStorage({ [BOUNCE_KEY]: stored() });
      const page = openPage({ href: "https://panel.example/home", panelUrl: START, storage });
      assert.deepEqual(page.replaced, bounce ? [START] : []);
      if (bounce) {
        assert.equal(JSON.parse(storage.map.get(BOUNCE_KEY)).n, next);
      }
    });
  }

  test("a stored text that is not JSON falls back to the address count", () => {
    const storage = memoryStorage({ [BOUNCE_KEY]: "{n:3" });
    const page = openPage({ href: "https://panel.example/", panelUrl: START, storage });
    assert.deepEqual(page.replaced, [START + "&qvb=1"]);
  });

  // Landing address, then where the guard sends the window; null: it stays.
  const withoutStorage = [
    { href: "https://panel.example/", to: START + "&qvb=1" },
    { href: "https://panel.example/?qvb=1", to: START + "&qvb=2" },
    { href: "https://panel.example/?qvb=2", to: null },
    { href: "https://panel.example/?x=1&qvb=7", to: null },
    { href: "https://panel.example/?xqvb=5", to: START + "&qvb=1" },
    { href: "https://panel.example/?qvb=", to: START + "&qvb=1" },
    { href: "https://panel.example/?qvb=4294967297", to: START + "&qvb=2" },
  ];
  for (const { href, to } of withoutStorage) {
    test(`refused storage at ${href}`, () => {
      const page = openPage({ href, panelUrl: START, storage: "throws" });
      assert.deepEqual(page.replaced, to === null ? [] : [to]);
    });
  }

  test("the address count replaces a qvb the start already carries and removes repeats", () => {
    const page = openPage({
      href: "https://panel.example/",
      panelUrl: "https://panel.example/app/quran?qvb=9&a=b c&qvb=8",
      storage: "throws",
    });
    assert.deepEqual(page.replaced, ["https://panel.example/app/quran?qvb=1&a=b+c"]);
  });

  test("a refused write falls back to the address count", () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    const page = openPage({ href: "https://panel.example/", panelUrl: START, storage });
    assert.deepEqual(page.replaced, [START + "&qvb=1"]);
  });

  const noAction = [
    { name: "a subframe", options: { top: false } },
    { name: "no start address", options: { panelUrl: undefined } },
    { name: "an empty start address", options: { panelUrl: "" } },
    { name: "a start address that is not text", options: { panelUrl: { href: START } } },
    { name: "a page inside the panel", options: { href: "https://panel.example/app/quran/x" } },
  ];
  for (const { name, options } of noAction) {
    test(`leaves ${name} alone`, () => {
      const storage = memoryStorage();
      const page = openPage({ href: "https://panel.example/", panelUrl: START, storage, ...options });
      assert.deepEqual(page.replaced, []);
      assert.equal(storage.map.size, 0);
    });
  }

  test("a throwing referrer counts as none", () => {
    const page = openPage({
      href: "https://panel.example/app/other",
      panelUrl: START,
      referrerThrows: true,
    });
    assert.deepEqual(page.replaced, []);
  });

  test("uses the referrer of a landing sent on from the launcher", () => {
    const page = openPage({
      href: "https://panel.example/app/other",
      panelUrl: START,
      referrer: "https://panel.example/",
    });
    assert.deepEqual(page.replaced, [START]);
  });

  test("a refused navigation is swallowed", () => {
    assert.doesNotThrow(() =>
      openPage({ href: "https://panel.example/", panelUrl: START, replaceThrows: true })
    );
  });

  test("runs once per document", () => {
    const storage = memoryStorage();
    const page = openPage({ href: "https://panel.example/", panelUrl: START, storage });
    page.run();
    assert.deepEqual(page.replaced, [START]);
    assert.equal(JSON.parse(storage.map.get(BOUNCE_KEY)).n, 1);
  });

  test("three bounces in a row, then the fourth landing stays", () => {
    const storage = memoryStorage();
    const landings = [1, 2, 3, 4].map(
      () => openPage({ href: "https://panel.example/", panelUrl: START, storage }).replaced.length
    );
    assert.deepEqual(landings, [1, 1, 1, 0]);
  });
});
