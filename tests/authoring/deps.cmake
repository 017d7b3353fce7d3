# The command-line tests run lumo-issue.
add_dependencies(test_${name} lumo-issue)
