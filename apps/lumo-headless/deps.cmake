list(APPEND LUMO_APP_DEPS lumo_session)
