# The export writes web sites and books.
list(APPEND LUMO_APP_DEPS lumo_export)
