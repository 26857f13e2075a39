#include "render/loadedrenderer.h"

#include "render/rendermodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

LoadedRenderer::LoadedRenderer(QObject *parent)
    : PageRenderer(parent)
{
}

LoadedRenderer::~LoadedRenderer()
{
    // The module's code runs the renderer's destructor: it goes first, and
    // the module stays mapped to the process's end (Qt WebEngine keeps
    // threads and handlers of its own until then).
    delete m_renderer;
}

QString LoadedRenderer::moduleFile()
{
    const QString name = QStringLiteral(CARTOLLE_RENDER_MODULE_NAME);
    const QDir programFolder(QCoreApplication::applicationDirPath());
    if (QFileInfo::exists(programFolder.filePath(name)))
        return programFolder.filePath(name);
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(CARTOLLE_RENDER_MODULE_DIR) + QLatin1Char('/') + name));
}

bool LoadedRenderer::load()
{
    if (m_renderer || m_failed)
        return m_renderer != nullptr;
    m_module.setFileName(moduleFile());
    m_module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const auto make = reinterpret_cast<MakeRendererFunction>(m_module.resolve(makeRendererSymbol));
    if (!make) {
        m_failed = true;
        std::fprintf(stderr, "Pages cannot be rendered: %s\n", qPrintable(m_module.errorString()));
        return false;
    }
    m_renderer = make(nullptr);
    connect(m_renderer, &PageRenderer::rendered, this, &PageRenderer::rendered);
    return true;
}

void LoadedRenderer::render(int ticket, const QString &address)
{
    if (load()) {
        m_renderer->render(ticket, address);
        return;
    }
    // Heard later, as a rendered page is, unless cancelled meanwhile.
    QTimer::singleShot(0, this, [this, ticket, address, cancels = m_cancels] {
        if (cancels != m_cancels)
            return;
        RenderedPage page;
        page.problem = QStringLiteral("Renderer not installed");
        page.address = address;
        Q_EMIT rendered(ticket, page);
    });
}

void LoadedRenderer::cancel()
{
    ++m_cancels;
    if (m_renderer)
        m_renderer->cancel();
}
