# The tours run lumo-headless on the sample issue the build makes and on lumo-demo's issue.
add_dependencies(test_${name} lumo-headless lumo-demo sample-issue)
