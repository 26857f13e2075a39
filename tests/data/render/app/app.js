// A small client-rendered app: every page is built here from its route,
// links included; the server answers every route with the same shell.
(function () {
    var routes = {
        '/': { title: 'Home', links: ['/about', '/products', '/guide', '/contact'] },
        '/about': { title: 'About us', links: ['/', '/contact', '#team'] },
        '/products': { title: 'Products', fetch: '/data/products.json' },
        '/products/widget': { title: 'The widget', links: ['/products'] },
        '/products/gadget': { title: 'The gadget', links: ['/products'] },
        // Heading links written as query addresses: the same page each time.
        '/guide': { title: 'Guide', links: ['/guide?id=install', '/guide?id=usage'] },
        '/contact': { title: 'Contact', links: ['/late'], nofollow: '/private' },
        // A link the page adds 300 ms after it loaded.
        '/late': { title: 'Late', links: [], late: '/late/found' },
        '/late/found': { title: 'Found late', links: ['/'] }
    };
    var route = routes[location.pathname] || { title: 'Not found', links: [] };
    var root = document.getElementById('root');

    function anchor(href, rel) {
        var a = document.createElement('a');
        a.href = href;
        a.textContent = 'Go to ' + href;
        if (rel)
            a.rel = rel;
        return a;
    }

    function show(links) {
        var nav = document.createElement('nav');
        links.forEach(function (href) { nav.appendChild(anchor(href)); });
        root.appendChild(nav);
    }

    var heading = document.createElement('h1');
    heading.textContent = route.title;
    root.appendChild(heading);
    var text = document.createElement('p');
    text.textContent = 'This is the ' + route.title + ' page of the render test app.';
    root.appendChild(text);
    if (route.links)
        show(route.links);
    if (route.nofollow)
        root.appendChild(anchor(route.nofollow, 'nofollow'));
    if (route.fetch) {
        fetch(route.fetch).then(function (answer) { return answer.json(); }).then(show);
    }
    if (route.late) {
        window.addEventListener('load', function () {
            setTimeout(function () { show([route.late]); }, 300);
        });
    }
})();
