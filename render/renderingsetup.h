#ifndef CARTOLLE_RENDER_RENDERINGSETUP_H
#define CARTOLLE_RENDER_RENDERINGSETUP_H

// Call before the application object is made: Chromium's switches for
// pages rendered without a window (no timer throttling of hidden pages, no
// background traffic), its sandbox off when running as root (Chromium
// refuses it there) and on otherwise, and the shared OpenGL contexts Qt
// WebEngine asks for. The application must be a QGuiApplication or a
// QApplication.
void prepareRendering();

#endif
