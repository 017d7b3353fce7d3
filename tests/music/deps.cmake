# The runs from outside need lumo-headless.
add_dependencies(test_${name} lumo-headless)
