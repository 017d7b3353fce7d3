# The export writes web sites and books; the library reads runs of issues.
list(APPEND LUMO_APP_DEPS lumo_export lumo_library)
