#include "app/mainwindow.h"

#include <QApplication>

#ifdef CARTOLLE_RENDERER
#include "render/webrenderer.h"
#endif

int main(int argc, char **argv)
{
#ifdef CARTOLLE_RENDERER
    prepareRendering();
#endif
    QApplication application(argc, argv);
#ifdef CARTOLLE_RENDERER
    WebRenderer renderer; // outlives the window and its engine
#endif
    MainWindow window;
#ifdef CARTOLLE_RENDERER
    window.setPageRenderer(&renderer);
#endif
    window.show();
    return application.exec();
}
