// Where a key is on the keyboard (KeyboardEvent.location), which the
// emulator passes on to the movie (KeyboardEvent.keyLocation). Qt's web
// engine (6.4) gives the numeric keypad its location but every left or
// right modifier key the standard one (0), while its code still says
// which side it is ("ShiftRight"): the location is read back from the code
// (builtins.js puts this in place of the native getter).
const sides = { Left: 1, Right: 2 };
const sided = /^(Shift|Control|Alt|Meta|OS)(Left|Right)$/;

// The location of a key whose code is code and whose location the engine
// gave as given.
function keyLocation(code, given) {
  if (given !== 0) return given;
  const m = sided.exec(String(code));
  return m ? sides[m[2]] : given;
}

export { keyLocation };
