#ifndef CARTOLLE_SITEMAP_MAKER_H
#define CARTOLLE_SITEMAP_MAKER_H

// Who makes the program: shown in the status line at start and after Reset,
// named in every sitemap, and opened by About.
namespace Maker {
inline constexpr char hostName[] = "www.tarnwell.example";
inline constexpr char productPage[] = "http://www.tarnwell.example/cartolle/";
}

#endif
