// The player's stand-in for the page's local storage, where the emulator
// keeps a movie's shared objects, one key each: "HOST/PATH/NAME", PATH the
// local path given to SharedObject.getLocal without its slashes (by default
// the movie's own URL path). The page's profile is off the record, so the
// browser's own storage is gone with the window. Here a key whose local
// path was "/" ("HOST//NAME") outlives the run, as the Flash control kept
// it for every local movie: the program has it on disk, hands every such
// key to the page when it starts (fill) and is told of each change (save,
// remove). Any other key lives as long as the page: the movie's own path
// was new on every run of the control, so nothing saved under it was ever
// seen again. What the page holds is bounded as the program's file is: a
// change beyond the limit fails as a full browser storage does, and the
// emulator's flush() returns false. So does a change the program answers
// it could not write (a full disk): the page then holds what the file does.
//
// The web export keeps the browser's own storage; builtins.js installs this
// one for the player's host page only.
// As the program's limit (SavedData.h): UTF-8 bytes of keys and values.
const LIMIT = 1024 * 1024;

function persistsAcrossRuns(key) {
  return /^[^/]*\/\//.test(key);
}

function utf8Size(text) {
  let size = 0;
  for (const c of text) {
    const code = c.codePointAt(0);
    size += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return size;
}

function quotaError(key) {
  const message = "the saved data would exceed " + LIMIT + " bytes with \"" + key + "\"";
  return typeof DOMException === "function" ? new DOMException(message, "QuotaExceededError") : new Error(message);
}

function notWrittenError(key) {
  return new Error("the saved data \"" + key + "\" could not be written to the disk");
}

// program: save(key, value) and remove(key) for the keys that outlive the
// run, save answering false when the change did not reach the disk; limit:
// bytes, LIMIT unless given. Gives the storage (an object that answers as
// window.localStorage does, also to item access by name) and fill(items)
// for what the program had saved.
function createSavedData(program, limit) {
  const max = limit === undefined ? LIMIT : limit;
  const items = new Map();
  let size = 0;

  function put(key, value) {
    const old = items.has(key) ? utf8Size(key) + utf8Size(items.get(key)) : 0;
    const grown = size - old + utf8Size(key) + utf8Size(value);
    if (grown > max) throw quotaError(key);
    items.set(key, value);
    size = grown;
  }

  function drop(key) {
    size -= utf8Size(key) + utf8Size(items.get(key));
    items.delete(key);
  }

  const methods = {
    getItem(key) {
      key = String(key);
      return items.has(key) ? items.get(key) : null;
    },
    setItem(key, value) {
      key = String(key);
      value = String(value);
      if (items.get(key) === value) return;
      const before = items.has(key) ? items.get(key) : null;
      put(key, value);
      if (persistsAcrossRuns(key) && program.save(key, value) === false) {
        // Back to what the program's file holds; it is no larger.
        if (before === null) drop(key);
        else put(key, before);
        throw notWrittenError(key);
      }
    },
    removeItem(key) {
      key = String(key);
      if (!items.has(key)) return;
      drop(key);
      if (persistsAcrossRuns(key)) program.remove(key);
    },
    clear() {
      for (const key of [...items.keys()]) methods.removeItem(key);
    },
    key(index) {
      const keys = [...items.keys()];
      return index >= 0 && index < keys.length ? keys[index] : null;
    },
  };

  // The emulator reads and writes its keys as properties (storage[key]).
  const storage = new Proxy(Object.create(null), {
    get(target, name) {
      if (typeof name !== "string") return undefined;
      if (name === "length") return items.size;
      if (Object.prototype.hasOwnProperty.call(methods, name)) return methods[name];
      return items.has(name) ? items.get(name) : undefined;
    },
    set(target, name, value) {
      if (typeof name !== "string") return false;
      methods.setItem(name, value);
      return true;
    },
    deleteProperty(target, name) {
      if (typeof name === "string") methods.removeItem(name);
      return true;
    },
    has(target, name) {
      return typeof name === "string" && items.has(name);
    },
    ownKeys() {
      return [...items.keys()];
    },
    getOwnPropertyDescriptor(target, name) {
      if (typeof name !== "string" || !items.has(name)) return undefined;
      return { value: items.get(name), writable: true, enumerable: true, configurable: true };
    },
  });

  // What the program kept, under the keys that outlive the run only; more
  // than the limit keeps what fits.
  function fill(saved) {
    for (const key of Object.keys(saved || {})) {
      if (!persistsAcrossRuns(key) || typeof saved[key] !== "string") continue;
      try {
        put(key, saved[key]);
      } catch (e) { /* beyond the limit */ }
    }
  }

  return { storage, fill };
}

export { LIMIT, persistsAcrossRuns, utf8Size, createSavedData };
