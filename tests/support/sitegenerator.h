// Filled in by the end-to-end crawl tests.
