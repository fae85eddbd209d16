#include "StartMovie.h"

#include <stdexcept>

namespace ldk::sample {

using namespace ldk::swf;

namespace {

// Leaves the value of a variable on the stack.
TActions& Get(TActions& a, const std::string& name) {
  a.Push({name});
  return a.Op(TActionCode::GetVariable);
}

// name(arg), the argument already on the stack; the result is dropped.
TActions& CallWithTopArg(TActions& a, const std::string& name) {
  a.Push({1, name});
  a.Op(TActionCode::CallFunction);
  return a.Op(TActionCode::Pop);
}

// name(value) with a fixed argument.
TActions& Call(TActions& a, const std::string& name, int32_t value) {
  a.Push({value});
  return CallWithTopArg(a, name);
}

// show(n): loads page n's small picture into the page clip and moves the
// progress bar.
TActions ShowBody(int32_t pageCount) {
  TActions a;
  a.Push({"current"});
  Get(a, "n");
  a.Op(TActionCode::SetVariable);
  // loadMovie(pages[n], "_root.holder.img")
  Get(a, "pages");
  Get(a, "n");
  a.Op(TActionCode::GetMember);
  a.Push({"_root.holder.img"});
  a.GetUrl2LoadIntoTarget();
  // _root.bar._xscale = (n + 1) * 100 / pageCount
  a.PushPath("_root.bar");
  a.Push({"_xscale"});
  Get(a, "n");
  a.Push({1});
  a.Op(TActionCode::Add2);
  a.Push({100});
  a.Op(TActionCode::Multiply);
  a.Push({pageCount});
  a.Op(TActionCode::Divide);
  a.Op(TActionCode::SetMember);
  return a;
}

// turn(d): shows the page d away from the current one when there is one.
TActions TurnBody() {
  TActions a;
  const auto done = a.NewLabel();
  a.Push({"t"});
  Get(a, "current");
  Get(a, "d");
  a.Op(TActionCode::Add2);
  a.Op(TActionCode::DefineLocal);
  // if (t < 0) return;
  Get(a, "t");
  a.Push({0});
  a.Op(TActionCode::Less2);
  a.If(done);
  // if (!(t < count)) return;
  Get(a, "t");
  Get(a, "count");
  a.Op(TActionCode::Less2);
  a.Op(TActionCode::Not);
  a.If(done);
  Get(a, "t");
  CallWithTopArg(a, "show");
  a.Mark(done);
  a.Push({TUndefined{}});
  a.Op(TActionCode::Return);
  return a;
}

// The key listener's onKeyDown.
TActions KeyDownBody() {
  TActions a;
  a.Push({"c", 0});
  a.PushPath("Key");
  a.Push({"getCode"});
  a.Op(TActionCode::CallMethod);
  a.Op(TActionCode::DefineLocal);

  const auto next = a.NewLabel();
  const auto previous = a.NewLabel();
  const auto first = a.NewLabel();
  const auto last = a.NewLabel();
  const auto fullScreen = a.NewLabel();
  const auto done = a.NewLabel();
  const struct {
    int32_t Code;
    TActions::TLabel Target;
  } table[] = {
      {keys::Right, next},    {keys::PageDown, next}, {keys::Space, next}, {keys::Left, previous},
      {keys::PageUp, previous}, {keys::Home, first},  {keys::End, last},   {keys::F, fullScreen},
  };
  for (const auto& entry : table) {
    Get(a, "c");
    a.Push({entry.Code});
    a.Op(TActionCode::Equals2);
    a.If(entry.Target);
  }
  a.Jump(done);

  a.Mark(next);
  Call(a, "turn", 1);
  a.Jump(done);
  a.Mark(previous);
  Call(a, "turn", -1);
  a.Jump(done);
  a.Mark(first);
  Call(a, "show", 0);
  a.Jump(done);
  a.Mark(last);
  Get(a, "count");
  a.Push({-1});
  a.Op(TActionCode::Add2);
  CallWithTopArg(a, "show");
  a.Jump(done);
  a.Mark(fullScreen);
  a.CallExternal("fullscreen_error");
  a.Mark(done);
  a.Push({TUndefined{}});
  a.Op(TActionCode::Return);
  return a;
}

// _root.onMouseDown: a click on the left half turns back, elsewhere on.
TActions MouseDownBody(int32_t stageWidth) {
  TActions a;
  const auto back = a.NewLabel();
  const auto done = a.NewLabel();
  a.PushPath("_root._xmouse");
  a.Push({stageWidth / 2});
  a.Op(TActionCode::Less2);
  a.If(back);
  Call(a, "turn", 1);
  a.Jump(done);
  a.Mark(back);
  Call(a, "turn", -1);
  a.Mark(done);
  a.Push({TUndefined{}});
  a.Op(TActionCode::Return);
  return a;
}

} // namespace

std::string SmallPictureName(int32_t index, const std::string& ext) {
  if (index < 0) throw std::invalid_argument("Negative page index");
  std::string number = std::to_string(index + 1);
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  return "res/mobile/page" + number + "_i1" + ext;
}

TStagePoint PagePosition(const TStartMovieLayout& layout) {
  // Centred, a little above the middle to leave room for the bar below.
  return {(layout.StageWidth - layout.PageWidth) / 2, (layout.StageHeight - layout.PageHeight) / 2 - 10};
}

TSwfMovie MakeStartMovie(const TStartMovieLayout& layout) {
  if (layout.PageCount < 1) throw std::invalid_argument("A start movie needs at least one page");
  TSwfMovie movie(layout.StageWidth, layout.StageHeight, 24.0, 8);
  movie.SetBackground({0x2E, 0x36, 0x30});

  const int32_t pageX = PagePosition(layout).X;
  const int32_t pageY = PagePosition(layout).Y;
  // Shadow and paper under the page picture, so that a page still loading
  // shows as a blank sheet; the progress bar runs under the page.
  const uint16_t shadow = movie.DefineRectangle(layout.PageWidth, layout.PageHeight, {0x14, 0x18, 0x15});
  const uint16_t paper = movie.DefineRectangle(layout.PageWidth, layout.PageHeight, {0xFA, 0xF7, 0xF0});
  const uint16_t track = movie.DefineRectangle(layout.PageWidth, 6, {0x55, 0x5F, 0x57});
  // The bar is scaled from actions, so it is a movie clip around its shape.
  swf::TSwfSprite barClip;
  barClip.PlaceObject(movie.DefineRectangle(layout.PageWidth, 6, {0xC8, 0xA0, 0x3C}), 1, 0, 0);
  barClip.ShowFrame();
  const uint16_t bar = movie.DefineSprite(barClip);
  movie.PlaceObject(shadow, 2, pageX + 8, pageY + 8);
  movie.PlaceObject(paper, 3, pageX, pageY);
  movie.PlaceObject(track, 4, pageX, pageY + layout.PageHeight + 14);
  movie.PlaceObject(bar, 5, pageX, pageY + layout.PageHeight + 14, "bar");

  TActions a;
  TValue::TArray pages;
  for (int32_t i = 0; i < layout.PageCount; ++i) pages.emplace_back(SmallPictureName(i, layout.PictureExt));
  a.SetVariable("pages", Array(std::move(pages)));
  a.SetVariable("count", layout.PageCount);
  a.SetVariable("current", 0);

  // The background goes below the timeline's shapes (whose depths start at
  // -16383), the logo and the page above them.
  if (!layout.Background.empty()) {
    a.CreateEmptyMovieClip("bg", -16384);
    a.LoadMovie(layout.Background, "_root.bg");
  }
  if (!layout.Logo.empty()) {
    a.CreateEmptyMovieClip("logo", 2);
    a.SetVariable("_root.logo._x", 16);
    a.SetVariable("_root.logo._y", 16);
    a.LoadMovie(layout.Logo, "_root.logo");
  }
  a.CreateEmptyMovieClip("holder", 10);
  a.SetVariable("_root.holder._x", pageX);
  a.SetVariable("_root.holder._y", pageY);
  a.CallMethod("_root.holder", "createEmptyMovieClip", {"img", 1});

  a.DefineFunction("show", {"n"}, ShowBody(layout.PageCount));
  a.DefineFunction("turn", {"d"}, TurnBody());

  a.SetVariable("keys", Object({}));
  a.PushPath("keys");
  a.Push({"onKeyDown"});
  a.DefineFunction("", {}, KeyDownBody());
  a.Op(TActionCode::SetMember);
  // Key.addListener(keys): the argument is a variable, not a fixed value.
  Get(a, "keys");
  a.Push({1});
  a.PushPath("Key");
  a.Push({"addListener"});
  a.Op(TActionCode::CallMethod);
  a.Op(TActionCode::Pop);

  a.PushPath("_root");
  a.Push({"onMouseDown"});
  a.DefineFunction("", {}, MouseDownBody(layout.StageWidth));
  a.Op(TActionCode::SetMember);

  Call(a, "show", 0);
  a.Op(TActionCode::Stop);
  movie.DoAction(a);
  movie.ShowFrame();
  return movie;
}

} // namespace ldk::sample
