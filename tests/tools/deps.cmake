# The tests run the tools from outside.
add_dependencies(test_${name} lumo-issue lumo-setup lumo-headless)
