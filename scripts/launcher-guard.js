// Launcher guard: brings the window back to its own panel when a page sends it to the platform's
// launcher page, with a loop guard so that it never bounces for ever.
//
// It reads the start address from __QV_PANEL_URL, set by the lines in front of this script.
(function () {
  "use strict";

  if (window.__QV_SCOPE_GUARD__) {
    return;
  }
  window.__QV_SCOPE_GUARD__ = true;

  // A link or form that carries one of these is a flow the page is in the middle of.
  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "qovra_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var BROWSER_PANEL_PATH = "/app/browser";
  var OWN_PANEL = /^\/app\/([^\/]+)/;

  var BOUNCE_KEY = "qovra.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var BOUNCE_LIMIT_STORED = 3;
  var BOUNCE_PARAM = "qvb";
  var BOUNCE_LIMIT_PARAM = 2;

  // Taken before any page script runs: pages may call __qvScopeTarget later.
  var URLConstructor = window.URL;

  function parse(text) {
    try {
      return new URLConstructor(text);
    } catch (error) {
      return null;
    }
  }

  // Scheme, host and port; the parser has already left out a scheme's default port.
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
  }

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // The address to go back to, or "" to leave the window alone. Pure.
  function scopeTarget(start, here, referrer) {
    var startUrl = parse(start);
    var hereUrl = parse(here);
    if (!startUrl || !hereUrl) {
      return "";
    }
    if (!sameOrigin(hereUrl, startUrl)) {
      return "";
    }
    var match = OWN_PANEL.exec(startUrl.pathname);
    if (!match) {
      return "";
    }
    var own = "/app/" + match[1];
    if (own === BROWSER_PANEL_PATH) {
      return "";
    }
    // A sibling path such as /app/quran-extra is not inside /app/quran.
    var path = hereUrl.pathname;
    if (path === own || path.indexOf(own + "/") === 0) {
      return "";
    }
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (hereUrl.searchParams.has(KEEP_PARAMS[i])) {
        return "";
      }
    }
    if (isLauncherEntry(path)) {
      return startUrl.href;
    }
    if (referrer) {
      var referrerUrl = parse(referrer);
      if (referrerUrl && sameOrigin(referrerUrl, startUrl) && isLauncherEntry(referrerUrl.pathname)) {
        return startUrl.href;
      }
    }
    return "";
  }

  window.__qvScopeTarget = scopeTarget;

  // Counts bounces in session storage; refused storage makes this throw, and the caller falls
  // back to carrying the count in the address.
  function bounceWithStorage(target) {
    var storage = window.sessionStorage;
    var n = 0;
    var stored = storage.getItem(BOUNCE_KEY);
    if (stored !== null) {
      var record = JSON.parse(stored);
      if (
        record &&
        typeof record === "object" &&
        typeof record.t === "number" &&
        Date.now() - record.t < BOUNCE_WINDOW_MS &&
        typeof record.n === "number"
      ) {
        n = record.n | 0;
      }
    }
    if (n >= BOUNCE_LIMIT_STORED) {
      return;
    }
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: Date.now() }));
    window.location.replace(target);
  }

  function bounceWithParameter(target, here) {
    var seen = 0;
    try {
      var match = /[?&]qvb=(\d+)/.exec(here);
      seen = match ? Number(match[1]) | 0 : 0;
    } catch (error) {
      seen = 0;
    }
    if (seen >= BOUNCE_LIMIT_PARAM) {
      return;
    }
    try {
      var url = new URLConstructor(target);
      url.searchParams.set(BOUNCE_PARAM, String(seen + 1));
      window.location.replace(url.href);
    } catch (error) {
      // Leave the page where it is.
    }
  }

  try {
    if (window.top !== window.self) {
      return;
    }
    var start = window.__QV_PANEL_URL;
    if (typeof start !== "string" || !start) {
      return;
    }
    var here = String(window.location.href);
    var referrer = "";
    try {
      referrer = document.referrer ? String(document.referrer) : "";
    } catch (error) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) {
      return;
    }
    try {
      bounceWithStorage(target);
    } catch (error) {
      bounceWithParameter(target, here);
    }
  } catch (error) {
    // The guard never reports: a page it cannot judge is left alone.
  }
})();
