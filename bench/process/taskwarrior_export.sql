-- The live tasks of a data folder as a Taskwarrior import file: due dates at local midnight, the
-- group as project, the live tags; json_patch onto {} drops the members that are null.
SELECT json_group_array(json_patch('{}', json_object(
  'uuid', t.id,
  'description', t.title,
  'status', CASE t.status WHEN 'done' THEN 'completed' ELSE 'pending' END,
  'entry', strftime('%Y%m%dT%H%M%SZ', t.created_at),
  'end', strftime('%Y%m%dT%H%M%SZ', t.completed_at),
  'due', strftime('%Y%m%dT%H%M%SZ', t.due_date, 'utc'),
  'priority', CASE WHEN t.priority >= 4 THEN 'H' WHEN t.priority = 3 THEN 'M' WHEN t.priority = 1 THEN 'L' END,
  'project', (SELECT replace(g.name, ' ', '_') FROM groups g WHERE g.id = t.group_id),
  'tags', (SELECT json_group_array(tg.name) FROM task_tags tt JOIN tags tg ON tg.id = tt.tag_id
           WHERE tt.task_id = t.id AND tt.deleted_hlc IS NULL AND tg.deleted_hlc IS NULL))))
FROM voded t WHERE t.deleted_hlc IS NULL;
