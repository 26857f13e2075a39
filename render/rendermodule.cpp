/*
 * Exports, under an unmangled C name, the factory that makes WebRenderers.
 */
#include "render/rendermodule.h"
#include "render/webrenderer.h"

extern "C" Q_DECL_EXPORT PageRenderer *cartolle_make_renderer(QObject *parent)
{
    return new WebRenderer(parent);
}
