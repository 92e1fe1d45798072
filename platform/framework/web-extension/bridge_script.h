// The page-side half of the script bridge, evaluated once per document in every frame.
#pragma once

namespace qovra::framework::bridge {

// A function of the native `post`; it returns [script object, deliver]. `post` and `deliver`
// stay inside the closure, so pages reach the UI process only through `invoke`.
inline constexpr const char* page_bridge_script = R"js((function (post) {
  'use strict';
  const handlers = new Map();
  let nextHandler = 1;
  // Lone surrogates become U+FFFD here, so a name never loses characters on its way out.
  function text(value) {
    const s = String(value);
    return typeof s.toWellFormed === 'function' ? s.toWellFormed() : s;
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      let json = '{}';
      let bytes = null;
      if (args instanceof ArrayBuffer) {
        bytes = new Uint8Array(args);
      } else if (ArrayBuffer.isView(args)) {
        bytes = new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      } else if (args !== undefined) {
        try {
          json = JSON.stringify(args);
        } catch (error) {
          reject(String(error));
          return;
        }
        if (json === undefined)
          json = 'null';
      }
      post(text(command), json, json.length, bytes, resolve, reject);
    });
  }
  function listen(event, handler) {
    const id = nextHandler++;
    handlers.set(id, handler);
    return invoke('plugin:event|listen', { event: event, handler: id }).then(function (eventId) {
      return function () {
        handlers.delete(id);
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      };
    }, function (error) {
      handlers.delete(id);
      throw error;
    });
  }
  function deliver(id, event, payload) {
    const handler = handlers.get(id);
    if (typeof handler === 'function')
      handler({ event: event, id: id, payload: payload });
  }
  return [Object.freeze({ invoke: invoke, listen: listen }), deliver];
}))js";

} // namespace qovra::framework::bridge
