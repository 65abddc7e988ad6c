// Asks GIO's default proxy resolver, the one GNOME programs use, for each URI on
// the command line and prints the first proxy it answers, one line per URI.

#include <gio/gio.h>

#include <cstdio>

int main(int argc, char** argv) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  std::fprintf(stderr, "resolver: %s\n", G_OBJECT_TYPE_NAME(resolver));
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    GError* error = nullptr;
    gchar** proxies = g_proxy_resolver_lookup(resolver, argv[i], nullptr, &error);
    if (proxies == nullptr) {
      std::printf("error: %s\n", error->message);
      g_error_free(error);
      status = 1;
      continue;
    }
    std::printf("%s\n", proxies[0] != nullptr ? proxies[0] : "");
    g_strfreev(proxies);
  }
  return status;
}
