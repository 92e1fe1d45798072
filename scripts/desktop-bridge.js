// Desktop bridge: answers the panel's text-to-speech message protocol with native speech.
//
// Panel pages post their speech requests to their parent frame; in a top-level desktop window the
// parent is the window itself, so the bridge listens on its own window. A page that never hears
// back keeps using its own web speech, which is why every failure here is silent.
(function () {
  "use strict";

  if (window.__QOVRA_DESKTOP_BRIDGE_INSTALLED__) {
    return;
  }
  window.__QOVRA_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__QOVRA_DESKTOP__ = true;

  // Substituted at build time from the platform domain setting.
  var PLATFORM_DOMAIN = "@QOVRA_PLATFORM_DOMAIN@";
  var MESSAGE_PREFIX = "qovra.tts.";
  var MAX_TEXT = 400;

  // Taken before any page script runs, so a page that later replaces these globals cannot widen
  // what the bridge trusts.
  var URLConstructor = window.URL;
  var ownOrigin = typeof window.origin === "string" ? window.origin : String(window.location.origin);

  var probed = false;
  var available = false;

  // The framework's object is looked up on every call: it may be injected after this script.
  function invoke(command, args) {
    try {
      var native = window.__QOVRA_NATIVE__;
      if (!native || typeof native.invoke !== "function") {
        return null;
      }
      return native.invoke(command, args);
    } catch (error) {
      return null;
    }
  }

  function isTrustedOrigin(origin) {
    if (origin === ownOrigin) {
      return true;
    }
    var host;
    try {
      host = new URLConstructor(origin).hostname;
    } catch (error) {
      return false;
    }
    var dottedDomain = "." + PLATFORM_DOMAIN;
    return (
      host === PLATFORM_DOMAIN ||
      host.slice(-dottedDomain.length) === dottedDomain ||
      host === "localhost" ||
      host === "127.0.0.1"
    );
  }

  // Asked once per document; a call made while the first answer is outstanding sees the flag as
  // it stands (still false) rather than waiting.
  function probeNativeTts() {
    if (probed) {
      return Promise.resolve(available);
    }
    probed = true;
    var pending = invoke("tts_available", {});
    if (!pending || typeof pending.then !== "function") {
      available = false;
      return Promise.resolve(false);
    }
    return new Promise(function (resolve) {
      try {
        pending.then(
          function (value) {
            available = !!value;
            resolve(available);
          },
          function () {
            available = false;
            resolve(false);
          }
        );
      } catch (error) {
        available = false;
        resolve(false);
      }
    });
  }

  // The first MAX_TEXT code units, one fewer when the cut would split a surrogate pair: a lone
  // half is not text and would make the whole call fail on its way out.
  function cut(text) {
    if (text.length <= MAX_TEXT) {
      return text;
    }
    var end = MAX_TEXT;
    var last = text.charCodeAt(end - 1);
    var next = text.charCodeAt(end);
    if (last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
      end -= 1;
    }
    return text.slice(0, end);
  }

  function speak(data) {
    var text = typeof data.text === "string" ? cut(data.text).trim() : "";
    if (!text) {
      return;
    }
    var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    var rate =
      typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (ok) {
      if (ok) {
        invoke("tts_speak", { text: text, lang: lang, rate: rate });
      }
    });
  }

  function stop() {
    if (available) {
      invoke("tts_stop", {});
    }
  }

  function ping(event) {
    probeNativeTts().then(function (ok) {
      if (!ok) {
        return;
      }
      try {
        var target = event.source || window;
        target.postMessage(
          { type: "qovra.tts.pong" },
          event.origin === "null" ? "*" : event.origin
        );
      } catch (error) {
        // The asking frame may be gone; it then falls back to its own speech.
      }
    });
  }

  window.addEventListener("message", function (event) {
    var data = event.data;
    if (!data || typeof data.type !== "string" || data.type.indexOf(MESSAGE_PREFIX) !== 0) {
      return;
    }
    if (!isTrustedOrigin(event.origin)) {
      return;
    }
    switch (data.type) {
      case "qovra.tts.speak":
        speak(data);
        break;
      case "qovra.tts.stop":
        stop();
        break;
      case "qovra.tts.ping":
        ping(event);
        break;
      default:
        break;
    }
  });
})();
