/*
 * Starts the application; in a renderer build, rendering is prepared before QApplication exists
 * and the renderer is handed to the window before it shows.
 */
#include "app/mainwindow.h"

#include <QApplication>

#ifdef CARTOLLE_RENDERER
#include "render/loadedrenderer.h"
#include "render/renderingsetup.h"
#endif

int main(int argc, char **argv)
{
#ifdef CARTOLLE_RENDERER
    prepareRendering();
#endif
    QApplication application(argc, argv);
#ifdef CARTOLLE_RENDERER
    LoadedRenderer renderer; // outlives the window and its engine
#endif
    MainWindow window;
#ifdef CARTOLLE_RENDERER
    window.setPageRenderer(&renderer);
#endif
    window.show();
    return application.exec();
}
