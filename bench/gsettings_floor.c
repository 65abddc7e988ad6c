/* The floor for the desktop bridge's GNOME work: a plain program that reads the
 * proxy keys the bridge compares and, asked to, writes the mode as one change and
 * waits until it is stored, as a switch that changes GNOME's settings does.
 * Usage: kestrum_gsettings_floor read | write <mode> */

#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2 || (strcmp(argv[1], "write") == 0 && argc != 3)) {
    fprintf(stderr, "usage: kestrum_gsettings_floor read | write <mode>\n");
    return 2;
  }
  static const char* const children[] = {"org.gnome.system.proxy.http", "org.gnome.system.proxy.https",
                                         "org.gnome.system.proxy.ftp", "org.gnome.system.proxy.socks"};
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  int same = 0;
  GVariant* value = g_settings_get_value(proxy, "mode");
  same += g_variant_is_of_type(value, G_VARIANT_TYPE_STRING);
  g_variant_unref(value);
  value = g_settings_get_value(proxy, "ignore-hosts");
  same += g_variant_n_children(value) > 0;
  g_variant_unref(value);
  for (int i = 0; i < 4; ++i) {
    GSettings* child = g_settings_new(children[i]);
    for (int k = 0; k < 2; ++k) {
      value = g_settings_get_value(child, k == 0 ? "host" : "port");
      same += value != NULL;
      g_variant_unref(value);
    }
    g_object_unref(child);
  }
  int status = same > 0 ? 0 : 1;
  if (strcmp(argv[1], "write") == 0) {
    g_settings_delay(proxy);
    g_settings_set_string(proxy, "mode", argv[2]);
    g_settings_apply(proxy);
    g_settings_sync();
    gchar* mode = g_settings_get_string(proxy, "mode");
    status = strcmp(mode, argv[2]) == 0 ? 0 : 1;
    g_free(mode);
  }
  g_object_unref(proxy);
  return status;
}
