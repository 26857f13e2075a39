#ifndef CARTOLLE_RENDER_LOADEDRENDERER_H
#define CARTOLLE_RENDER_LOADEDRENDERER_H

#include "crawl/pagerenderer.h"

#include <QLibrary>

// The renderer of the programs: Qt WebEngine's (webrenderer.h), in a module
// of its own loaded when the first page is rendered. Qt WebEngine brings a
// hundred-odd libraries that the dynamic loader would otherwise bind as
// every run starts, rendering or not: cartolle-cli asked for a port where
// nothing listens ends in 13 ms against 44 ms with the browser engine
// linked (perf stat, 10 runs each), `--version` takes 23 MB against 50 MB,
// and a crawl of bench_crawl's 1,000-page site peaks at 35 MB against 60 MB.
//
// A module that cannot be loaded fails each page with "Renderer not
// installed", and says why on standard error once.
class LoadedRenderer : public PageRenderer
{
    Q_OBJECT

public:
    explicit LoadedRenderer(QObject *parent = nullptr);
    ~LoadedRenderer() override;

    void render(int ticket, const QString &address) override;
    void cancel() override;
    // Whether a page was handed to the browser, which then has its own
    // shutdown to do when the application ends.
    bool browserStarted() const { return m_renderer != nullptr; }

    // The module's file: beside the program (a build folder), else where it
    // is installed, relative to the program.
    static QString moduleFile();

private:
    bool load();

    QLibrary m_module;
    PageRenderer *m_renderer = nullptr; // the module's, once loaded
    bool m_failed = false;
    quint64 m_cancels = 0; // what was asked before a cancel() is not answered
};

#endif
