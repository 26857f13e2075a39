#ifndef CARTOLLE_RENDER_RENDERMODULE_H
#define CARTOLLE_RENDER_RENDERMODULE_H

class PageRenderer;
class QObject;

// What the renderer's module (rendermodule.cpp) gives the program that loads
// it: a new WebRenderer, as a PageRenderer, owned by the caller. The module
// takes PageRenderer itself from the program.
using MakeRendererFunction = PageRenderer *(*)(QObject *parent);
inline constexpr char makeRendererSymbol[] = "cartolle_make_renderer";

#endif
